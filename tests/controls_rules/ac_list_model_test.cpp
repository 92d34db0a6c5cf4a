/*
 * Exercises the model behind a drop-down of remembered entries without showing a window. Setup
 * hands it a history owned by the caller, a filter picks and sorts the entries to show, and
 * UpdateScrollRange tells it how many rows fit. The tests that scroll keep to that order, because
 * paging and the top row depend on both numbers. Adding and clearing entries changes the caller's
 * history itself.
 */
#include "main_program/controls/ac_list_model.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

// Two digits keep the sorted order equal to the index order up to 100 entries, with "host02"
// before "host10". The key test relies on this when it looks up the expected text by index.
AcHistory Numbered(int count) {
    AcHistory history;
    for (int i = 0; i < count; ++i) {
        history.push_back("host" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    }
    return history;
}

TEST(AcListModel, FiltersByPrefixWithoutCaseAndSorts) {
    AcHistory history{"server2", "Host", "Server1"};
    AcListModel model;
    model.Setup(&history);
    // The result is not a number of matches: two entries fit and it is still 1, while -1 means
    // there is nothing to show.
    ASSERT_EQ(model.FilterHistory(-1, "ser", false), 1);
    EXPECT_EQ(model.Shown(), (std::vector<std::string>{"Server1", "server2"}));
    EXPECT_EQ(model.FilterHistory(-1, "SERVER2", false), 1);
    EXPECT_EQ(model.Shown(), (std::vector<std::string>{"server2"}));
    EXPECT_EQ(model.FilterHistory(-1, "x", false), -1);
    // An empty prefix shows nothing instead of everything; the whole history has a call of its
    // own.
    EXPECT_EQ(model.FilterHistory(-1, "", false), -1);
    EXPECT_EQ(model.ShowWholeHistory(), 1);
    EXPECT_EQ(model.Shown(), (std::vector<std::string>{"Host", "Server1", "server2"}));
}

TEST(AcListModel, WithoutHistoryNothingShows) {
    AcListModel model;
    EXPECT_EQ(model.FilterHistory(-1, "a", false), -1);
    EXPECT_EQ(model.ShowWholeHistory(), -1);
    EXPECT_EQ(model.SelectedText(), "");
}

TEST(AcListModel, KeysMoveAndWrap) {
    AcHistory history = Numbered(20);
    AcListModel model;
    model.Setup(&history);
    ASSERT_EQ(model.FilterHistory(-1, "host", false), 1);
    ASSERT_EQ(model.UpdateScrollRange(8), std::optional<bool>(true));
    // A page is the 8 visible rows, so PageDown goes from 0 to 8 and 16, then stops at the last
    // index 19 instead of 24.
    struct Step {
        ListKey key;
        int selected;
    };
    // From no selection: Down gives the first, Up the last; both wrap; PgUp stops at the first.
    const Step steps[] = {
        {ListKey::Down, 0},     {ListKey::Up, 19},       {ListKey::Down, 0},      {ListKey::PageUp, 0},
        {ListKey::PageDown, 8}, {ListKey::PageDown, 16}, {ListKey::PageDown, 19}, {ListKey::Down, 0},
        {ListKey::End, 19},     {ListKey::Home, 0},      {ListKey::Up, 19},
    };
    for (const Step& step : steps) {
        const std::string text = model.MoveSelection(step.key);
        EXPECT_EQ(model.Selected(), step.selected);
        EXPECT_EQ(text, history[static_cast<std::size_t>(step.selected)]);
        EXPECT_LE(model.Top(), step.selected);
        EXPECT_GT(model.Top() + model.VisibleRows(), step.selected) << "selection stays in view";
    }
}

TEST(AcListModel, UpFromNothingSelectsTheLast) {
    AcHistory history{"a1", "a2", "a3"};
    AcListModel model;
    model.Setup(&history);
    model.FilterHistory(-1, "a", false);
    EXPECT_EQ(model.UpdateScrollRange(3), std::optional<bool>(false)) << "3 rows need no scroll bar";
    EXPECT_EQ(model.MoveSelection(ListKey::Up), "a3");
    EXPECT_EQ(model.PreferredRows(), 3);
}

TEST(AcListModel, SelectionAndTopOnChanges) {
    AcHistory history = Numbered(12);
    AcListModel model;
    model.Setup(&history);
    model.FilterHistory(-1, "host", false);
    model.UpdateScrollRange(8);
    EXPECT_EQ(model.PreferredRows(), kAcMaxVisibleRows);
    model.MoveSelection(ListKey::End);
    // With 12 entries in 8 rows the last possible top is 12 - 8 = 4.
    EXPECT_EQ(model.Top(), 4);
    // 100 is limited to 4, where the top already is, so no change is reported.
    EXPECT_FALSE(model.SetTop(100)) << "already at the last top";
    EXPECT_TRUE(model.SetTop(1));
    EXPECT_EQ(model.Top(), 1);
    EXPECT_FALSE(model.SetSelection(13)) << "past the end";
    // Row 0 lies above the current top 1, so selecting it has to scroll the list up.
    EXPECT_TRUE(model.SetSelection(0));
    EXPECT_EQ(model.Top(), 0);
    // A filter that changes the count drops the selection.
    model.FilterHistory(-1, "host1", false);
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_EQ(model.SelectedText(), "host10") << "nothing selected reads the first entry";
    model.OnHidden();
    EXPECT_EQ(model.Top(), 0);
}

TEST(AcListModel, HistoryEntries) {
    AcHistory history{"Alpha"};
    AcListModel model;
    model.Setup(&history);
    EXPECT_EQ(model.IndexOfEntry(-1, "Alpha"), 0);
    EXPECT_EQ(model.IndexOfEntry(-1, "alpha"), -1) << "letter case counts";
    EXPECT_EQ(model.IndexOfEntry(5, "Alpha"), -1);
    // Neither empty text nor a lone blank is remembered, so "beta" becomes the second entry.
    model.AppendEntry("");
    model.AppendEntry(" ");
    model.AppendEntry("beta");
    EXPECT_EQ(history, (AcHistory{"Alpha", "beta"}));
    model.ClearEntries();
    EXPECT_TRUE(history.empty());
}

} // namespace
} // namespace ondara
