/*
 * Checks the pages for registering statistics and for choosing display columns. The first holds
 * flags and texts that are validated, stored at fixed offsets and loaded back. The second works on
 * two lists, available and shown: the selection decides which buttons are enabled, and adding,
 * removing or moving a title updates lists and selection together. Store turns the shown titles
 * into table indexes in display order, and Load rebuilds both lists from them. The part matters
 * because the titles depend on it and the receiver is held to five columns.
 */
#include "automation/engine/command_page_statistics_rules.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_pages_rules/record_bytes.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::Int32At;
using test::TextAt;
using Messages = std::vector<int>;
using Titles = std::vector<std::string>;

TEST(RegisterStatisticsPage, OneStatisticIsEnoughOnBothParts) {
    for (const bool sender : {true, false}) {
        // These are the last two of the thirteen flags, so a check or loop that stops short would
        // miss them.
        for (const int statistic : {11, 12}) {
            SCOPED_TRACE(testing::Message() << sender << " " << statistic);
            RegisterStatisticsPage page;
            page.file = "/exports/stats.txt";
            page.maxSize = "20";
            page.connections[0] = true;
            page.statistics[static_cast<std::size_t>(statistic)] = true;
            ASSERT_EQ(ValidateRegisterStatistics(page), Messages{});
            CommandRecord record = test::Zeroed();
            record.part = sender ? kSenderPart : kReceiverPart;
            StoreRegisterStatistics(page, record);
            for (int i = 0; i < 13; ++i) {
                // Thirteen flags of four bytes fill offsets 4 to 55, which puts connection 0 at 56
                // and connection 1 at 60.
                EXPECT_EQ(Int32At(record, 4 + 4 * static_cast<std::size_t>(i)), i == statistic ? 1 : 0);
            }
            EXPECT_EQ(Int32At(record, 56), 1);
            EXPECT_EQ(Int32At(record, 60), 0);
            EXPECT_EQ(TextAt(record, 120), "/exports/stats.txt");
            EXPECT_EQ(Int32At(record, 376), 20);
            RegisterStatisticsPage loaded;
            LoadRegisterStatistics(record, loaded);
            EXPECT_EQ(loaded, page);
        }
    }
}

TEST(RegisterStatisticsPage, Checks) {
    RegisterStatisticsPage page;
    // An empty page breaks both rules at once, and the messages must come in this order.
    EXPECT_EQ(ValidateRegisterStatistics(page),
              (Messages{kStrRegisterStatisticsMissing, kStrMaxSizeAboveZero}));
    page.file = "f.txt";
    page.connections[3] = true;
    page.statistics[0] = true;
    page.maxSize = "0";
    EXPECT_EQ(ValidateRegisterStatistics(page), Messages{kStrMaxSizeAboveZero});
    page.maxSize = "1";
    EXPECT_EQ(ValidateRegisterStatistics(page), Messages{});
    // File, size and connection are still good here, so the missing statistic alone brings the
    // message back. The connection gets the same turn below.
    page.statistics[0] = false;
    EXPECT_EQ(ValidateRegisterStatistics(page), Messages{kStrRegisterStatisticsMissing});
    page.statistics[0] = true;
    page.connections[3] = false;
    EXPECT_EQ(ValidateRegisterStatistics(page), Messages{kStrRegisterStatisticsMissing});

    // A stored size of 0 shows "0"; a full-length name has its zero in the pad byte.
    CommandRecord record = test::Zeroed();
    // 120 + 255 = 375, so a name of full length fills its own field and needs the pad byte for its
    // zero. Soiling that byte first shows that the store writes it.
    record.message.params.registerStatistics.pad0 = 0x55;
    page.file = std::string(255, 'n');
    StoreRegisterStatistics(page, record);
    EXPECT_EQ(TextAt(record, 120), page.file);
    EXPECT_EQ(test::ByteAt(record, 375), 0);
    // Validation refuses a size of 0, yet loading shows a stored one as it is instead of falling
    // back to a default.
    record.message.params.registerStatistics.maxSizeMB = 0;
    RegisterStatisticsPage loaded;
    LoadRegisterStatistics(record, loaded);
    EXPECT_EQ(loaded.maxSize, "0");
}

TEST(RegisterStatisticsPage, TitlesOfEachPart) {
    const Titles sender = StatisticTitles(true);
    const Titles receiver = StatisticTitles(false);
    ASSERT_EQ(sender.size(), 13u);
    // The order of the titles is part of the stored format: RTT, at 10 in this table, is stored as
    // 10 by the column page. Reordering the table would give existing records other columns.
    EXPECT_EQ(sender[1], "Tx Pkts Throughput");
    EXPECT_EQ(sender[10], "RTT");
    EXPECT_EQ(sender[11], "Jitter");
    EXPECT_EQ(receiver[8], "Data Not Echoed");
    EXPECT_EQ(receiver[10], "Volume To Send");
    EXPECT_EQ(receiver[12], "Seq. Num. Errors");
}

TEST(SelectColumnsPage, AvailableTitlesAreSortedWithoutCase) {
    // Ignoring case puts Remaining Volume before RTT, because e comes before t. Comparing raw
    // characters would reverse them, as capital T sorts before small e.
    const SelectColumnsPage page(true);
    EXPECT_EQ(page.Available(),
              (Titles{"Jitter", "Remaining Volume", "RTT", "Rx Packets", "Rx Pkts Throughput",
                      "Rx Throughput", "Rx Volume", "Seq. Num. Errors", "Tx Packets", "Tx Pkts Throughput",
                      "Tx Throughput", "Tx Volume", "Volume To Send"}));
    EXPECT_TRUE(page.Shown().empty());
    EXPECT_EQ(page.ButtonStates(), SelectColumnsPage::Buttons{});
}

TEST(SelectColumnsPage, AddRemoveAndMove) {
    SelectColumnsPage page(false);
    EXPECT_EQ(page.Limit(), 5);
    for (int i = 0; i < 5; ++i) {
        // Index 0 is chosen anew on each pass, because Add takes the title out of the list and
        // clears the selection.
        page.SelectAvailable(0);
        EXPECT_TRUE(page.ButtonStates().add);
        page.Add();
        EXPECT_FALSE(page.ButtonStates().add);
        EXPECT_FALSE(page.OverLimit());
    }
    page.SelectAvailable(0);
    page.Add();
    // Going over the limit is allowed while editing; OverLimit and Validate report it, and
    // removing one title ends the state.
    EXPECT_TRUE(page.OverLimit()) << "a sixth receiver column greys OK";
    EXPECT_EQ(page.Validate(), Messages{kStrMaxFiveItems});
    page.SelectShown(5);
    EXPECT_EQ(page.AvailableSelection(), -1);
    // The four states are add, remove, up and down. Title 5 is the last of six, so it can go up
    // but not down.
    EXPECT_EQ(page.ButtonStates(), (SelectColumnsPage::Buttons{false, true, true, false}));
    page.Remove();
    EXPECT_FALSE(page.OverLimit());
    EXPECT_EQ(page.ShownSelection(), -1);
    EXPECT_EQ(page.ButtonStates(), SelectColumnsPage::Buttons{});
    // The removed title goes back in its sorted place.
    EXPECT_TRUE(
        std::is_sorted(page.Available().begin(), page.Available().end(), [](const auto& a, const auto& b) {
            // The order is checked with a comparison written here, so the test does not lean on
            // the page's own sorting.
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(x) < std::tolower(y);
            });
        }));

    // This has to be a copy, because the moves below reorder the shown list.
    const Titles before = page.Shown();
    page.SelectShown(0);
    EXPECT_EQ(page.ButtonStates(), (SelectColumnsPage::Buttons{false, true, false, true}));
    page.MoveDown();
    // The selection travels with the title, so repeated moves act on the same one.
    EXPECT_EQ(page.ShownSelection(), 1);
    EXPECT_EQ(page.Shown()[1], before[0]);
    EXPECT_EQ(page.ButtonStates(), (SelectColumnsPage::Buttons{false, true, true, true}));
    page.MoveUp();
    EXPECT_EQ(page.Shown(), before);
    EXPECT_EQ(page.AvailableSelection(), -1);
}

TEST(SelectColumnsPage, RemovingTheOnlyColumn) {
    SelectColumnsPage page(true);
    page.SelectAvailable(2);
    page.Add();
    page.SelectShown(0);
    // A single column is first and last at once, so it can be removed but not moved.
    EXPECT_EQ(page.ButtonStates(), (SelectColumnsPage::Buttons{false, true, false, false}));
    page.Remove();
    EXPECT_EQ(page.ButtonStates(), SelectColumnsPage::Buttons{});
    EXPECT_EQ(page.Validate(), Messages{kStrSelectOneColumn});
    EXPECT_EQ(page.Available().size(), 13u);
}

TEST(SelectColumnsPage, StoreAndLoadInDisplayOrder) {
    SelectColumnsPage page(true);
    for (const char* title : {"RTT", "Tx Throughput", "Seq. Num. Errors"}) {
        const auto& available = page.Available();
        // The position is looked up afresh for each title, since every Add takes one out and
        // shifts those behind it.
        page.SelectAvailable(
            static_cast<int>(std::find(available.begin(), available.end(), title) - available.begin()));
        page.Add();
    }
    CommandRecord record = test::Zeroed();
    record.message.code = kSenderSelectColumns;
    record.part = kSenderPart;
    ASSERT_EQ(page.Validate(), Messages{});
    page.Store(record);
    // In the sender's table RTT is 10, Tx Throughput 0 and Seq. Num. Errors 12. Unused places hold
    // -1, because 0 is a real title.
    const std::int32_t expected[7] = {10, 0, 12, -1, -1, -1, -1};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Int32At(record, 4 + 4 * i), expected[i]) << i;
    }

    SelectColumnsPage loaded(true);
    loaded.Load(record);
    EXPECT_EQ(loaded.Shown(), (Titles{"RTT", "Tx Throughput", "Seq. Num. Errors"}));
    EXPECT_EQ(loaded.Available().size(), 10u);
    EXPECT_TRUE(std::find(loaded.Available().begin(), loaded.Available().end(), "RTT") ==
                loaded.Available().end());

    // Indexes outside the table, repeated ones and the places past the part's limit are skipped.
    record.message.params.selectColumns = {{4, 99, 4, -7, 2, 3, 5}};
    record.part = kReceiverPart;
    // The receiver reads the first five of the seven places: 4 is taken, 99 is out of range, the
    // second 4 is a repeat, -7 is out of range and 2 is taken. The 3 and 5 are dropped even though
    // just two titles are shown, so the limit counts places and not accepted titles.
    SelectColumnsPage receiver(false);
    receiver.Load(record);
    EXPECT_EQ(receiver.Shown(), (Titles{"Rx Throughput", "Tx Volume"}));
    EXPECT_FALSE(receiver.SenderPart());
}

} // namespace
} // namespace ondara
