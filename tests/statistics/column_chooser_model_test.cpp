/*
 * Checks the model behind the column chooser: a chosen list in display order, three sorted source
 * lists, the help text and the states of the buttons. Each test builds a model from an array of
 * statistic numbers, drives it by selecting, adding, removing or moving, and reads the lists back.
 * Add and Remove act on the current selection, so a Select call comes before them. Store writes
 * the result back to the array, and the expected arrays show which entries it may change.
 */
#include "main_program/statistics/column_chooser_model.h"

#include "main_program/statistics/statistic_columns.h"
#include "tests/statistics/statistics_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ondara {
namespace {

using Items = std::vector<std::string>;

// Has one entry per statistic, more than a page's column limit, so the tests can also check what
// happens to the entries past the limit.
struct Columns {
    std::int32_t values[kStatisticCount];
};

Columns SenderDefaults() {
    Columns c{};
    // An entry of -1 holds no column. Filling first leaves every entry behind the defaults empty.
    std::fill(std::begin(c.values), std::end(c.values), -1);
    std::copy(kDefaultSenderColumns.begin(), kDefaultSenderColumns.end(), c.values);
    return c;
}

TEST(ColumnChooserModel, SenderDefaultsAndTheSortedSourceLists) {
    const Columns c = SenderDefaults();
    const ColumnChooserModel m(true, c.values);
    EXPECT_EQ(m.Chosen(), (Items{"Tx Throughput", "Tx Volume", "Tx Packets", "Rx Throughput", "Rx Volume",
                                 "Rx Packets", "Jitter"}));
    EXPECT_EQ(m.Source(0), Items{"Tx Pkts Throughput"});
    EXPECT_EQ(m.Source(1), Items{"Rx Pkts Throughput"});
    // The order ignores case: "Remaining Volume" comes before "RTT", while a plain byte comparison
    // would put the capital T first.
    EXPECT_EQ(m.Source(2), (Items{"Remaining Volume", "RTT", "Seq. Num. Errors", "Volume To Send"}));
    EXPECT_TRUE(m.OkEnabled());
    // Nothing is selected in a new model, so no button has an item to act on.
    EXPECT_FALSE(m.AddEnabled() || m.RemoveEnabled() || m.MoveUpEnabled() || m.MoveDownEnabled());
    EXPECT_EQ(m.WindowTitle(),
              "Ondara V2 Vareveze - Sender Statistics (Application Data Statistics) - Show Columns");
    EXPECT_EQ(m.NoteText(), "Up to 7 columns can be selected in the \"Sender Traffic + Statistics\" tab.");
    EXPECT_EQ(m.Limit(), 7);
}

TEST(ColumnChooserModel, ReceiverTitlesHelpAndLimit) {
    Columns c{};
    std::fill(std::begin(c.values), std::end(c.values), -1);
    std::copy(kDefaultReceiverColumns.begin(), kDefaultReceiverColumns.end(), c.values);
    ColumnChooserModel m(false, c.values);
    EXPECT_EQ(m.Limit(), 5);
    EXPECT_EQ(m.Chosen(), (Items{"Rx Throughput", "Rx Volume", "Tx Throughput", "Tx Volume", "Jitter"}));
    EXPECT_EQ(m.Source(2),
              (Items{"Data Not Echoed", "Remaining Volume", "Seq. Num. Errors", "Volume To Send"}));
    EXPECT_EQ(m.NoteText(), "Up to 5 columns can be selected in the \"Receiver Traffic + Statistics\" tab.");
    // The jitter help of the receiver part speaks of the remote sender.
    m.SelectChosen(4);
    EXPECT_EQ(m.HelpText().substr(0, 61), "\"Jitter\" is the mean variation of delays on packets received.");
    EXPECT_NE(m.HelpText().find("on the remote Sender"), std::string::npos);
    m.SelectSource(2, 0);
    EXPECT_EQ(m.HelpText(),
              "\"Data Not Echoed\" is the number of bytes that the Receiver couldn't echo. This value "
              "is only available if the Receiver works in Echoer mode.");
    // Index -1 drops the selection, and the help goes back to the text for no column.
    m.SelectSource(2, -1);
    EXPECT_EQ(m.HelpText(), kNoColumnSelected);
}

TEST(ColumnChooserModel, SelectionsExcludeEachOtherAndSetTheButtons) {
    const Columns c = SenderDefaults();
    ColumnChooserModel m(true, c.values);
    m.SelectChosen(0);
    EXPECT_TRUE(m.RemoveEnabled());
    EXPECT_FALSE(m.MoveUpEnabled()); // the first item goes no higher
    EXPECT_TRUE(m.MoveDownEnabled());
    // Index 6 is the last of the seven chosen items, so only the way up is left.
    m.SelectChosen(6);
    EXPECT_TRUE(m.MoveUpEnabled());
    EXPECT_FALSE(m.MoveDownEnabled());
    m.SelectSource(0, 0);
    EXPECT_EQ(m.ChosenSelection(), -1);
    EXPECT_FALSE(m.RemoveEnabled() || m.MoveUpEnabled() || m.MoveDownEnabled());
    EXPECT_TRUE(m.AddEnabled());
    // There is one selection across all the lists: choosing in list 2 clears the one just made in
    // list 0.
    m.SelectSource(2, 1);
    EXPECT_EQ(m.SourceSelection(0), -1);
    EXPECT_EQ(m.HelpText().substr(0, 5), "\"RTT\"");
}

TEST(ColumnChooserModel, AnEighthColumnKeepsOkOffUntilOneIsRemoved) {
    const Columns c = SenderDefaults();
    ColumnChooserModel m(true, c.values);
    m.SelectSource(2, 1); // RTT
    m.Add();
    EXPECT_EQ(m.Chosen().back(), "RTT");
    EXPECT_EQ(m.Chosen().size(), 8u);
    // Add accepts the eighth column although the limit is 7; it is OK that stays off until the
    // count is back within the limit.
    EXPECT_FALSE(m.OkEnabled());
    EXPECT_FALSE(m.AddEnabled());
    EXPECT_EQ(m.HelpText(), kNoColumnSelected);
    m.SelectChosen(0);
    m.Remove();
    EXPECT_TRUE(m.OkEnabled());
    // Back in its source list at its alphabetical place.
    EXPECT_EQ(m.Source(0), (Items{"Tx Pkts Throughput", "Tx Throughput"}));
}

TEST(ColumnChooserModel, RemovingEverythingDisablesOk) {
    const Columns c = SenderDefaults();
    ColumnChooserModel m(true, c.values);
    // Item 0 is selected anew in each round, because the remaining items move up after a removal.
    while (!m.Chosen().empty()) {
        m.SelectChosen(0);
        m.Remove();
    }
    EXPECT_FALSE(m.OkEnabled());
    // All statistics offered to the sender are back in the source lists: the 7 defaults plus the 1
    // + 1 + 4 that were there from the start.
    EXPECT_EQ(m.Source(0).size() + m.Source(1).size() + m.Source(2).size(), 13u);
}

TEST(ColumnChooserModel, MovesAndStore) {
    Columns c = SenderDefaults();
    ColumnChooserModel m(true, c.values);
    m.SelectChosen(6); // Jitter
    m.MoveUp();
    EXPECT_EQ(m.ChosenSelection(), 5);
    m.MoveUp();
    m.SelectChosen(0);
    m.MoveDown();
    m.Store(c.values);
    // The defaults are {0, 2, 3, 4, 6, 7, 11}. Two moves up take 11 (Jitter) from index 6 to 4,
    // giving {0, 2, 3, 4, 11, 6, 7}; moving the first item down then swaps 0 and 2.
    const std::int32_t expected[] = {2, 0, 3, 4, 11, 6, 7};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), c.values));
    EXPECT_EQ(c.values[7], -1); // entries past the limit are not touched
}

TEST(ColumnChooserModel, AHoleInTheColumnsIsPackedAndTheRestCleared) {
    Columns c{};
    std::fill(std::begin(c.values), std::end(c.values), -1);
    c.values[0] = 10;
    c.values[3] = 12;
    c.values[5] = 99; // not a statistic
    c.values[9] = 1;  // a spare entry
    ColumnChooserModel m(true, c.values);
    EXPECT_EQ(m.Chosen(), (Items{"RTT", "Seq. Num. Errors"}));
    m.Store(c.values);
    // The two valid numbers close up to the front, 99 is dropped, and the rest of the seven
    // entries become -1.
    const std::int32_t expected[] = {10, 12, -1, -1, -1, -1, -1};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), c.values));
    // Entry 9 lies past the limit of 7, so it was neither shown as chosen nor cleared by Store.
    EXPECT_EQ(c.values[9], 1);
}

} // namespace
} // namespace ondara
