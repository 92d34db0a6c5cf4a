/*
 * Checks how AutoComplete is switched on and off and how its typed-text histories are counted and
 * emptied. The fixture tests drive AutoCompleteState against an in-memory fake that logs each
 * clearing, while a recording prompt answers the question asked beforehand. The last test runs
 * ProcessAutoCompleteHistories over real CnxRows and a host vector, so the counts the fake
 * imitates are also checked on real storage.
 */
#include "main_program/core/cnx_rows.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/auto_complete_rules.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ondara {
namespace {

class FakeHistories final : public AutoCompleteHistories {
public:
    std::size_t EntryCount(AutoCompleteList list) override { return counts[list]; }
    void Clear(AutoCompleteList list) override {
        cleared.push_back(list);
        // Mirrors the real histories: a cleared Sender or Receiver list keeps one default entry, a
        // cleared DownloadHosts list keeps none. Counts of 1, 1 and 0 therefore mean that nothing
        // was typed.
        counts[list] = list == AutoCompleteList::DownloadHosts ? 0 : 1;
    }
    std::map<AutoCompleteList, std::size_t> counts{
        {AutoCompleteList::Sender, 1}, {AutoCompleteList::Receiver, 1}, {AutoCompleteList::DownloadHosts, 0}};
    std::vector<AutoCompleteList> cleared;
};

class AutoCompleteRules : public ::testing::Test {
protected:
    AutoCompleteRules() { FillDefaultContext(*image, 0); }

    // Must stay declared before image, which points into the object owned here; members are
    // initialised in declaration order.
    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    ContextImage* image = &context->LiveContextImage;
    FakeHistories histories;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(AutoCompleteRules, ClearHistoryIsOfferedOnlyWhenEnabledAndSomethingWasTyped) {
    AutoCompleteState state(*context, histories);
    EXPECT_FALSE(state.ClearHistoryEnabled(true)); // only the default entries
    for (AutoCompleteList list :
         {AutoCompleteList::Sender, AutoCompleteList::Receiver, AutoCompleteList::DownloadHosts}) {
        FakeHistories h;
        // Two entries exceed the untouched count of whichever list is raised, so a single list is
        // enough to enable the command.
        h.counts[list] = 2;
        AutoCompleteState s(*context, h);
        EXPECT_TRUE(s.ClearHistoryEnabled(true));
        EXPECT_FALSE(s.ClearHistoryEnabled(false)) << "disabled AutoComplete hides it even with entries";
    }
}

TEST_F(AutoCompleteRules, ClearHistoryAsksFirstAndEmptiesAllThreeLists) {
    histories.counts[AutoCompleteList::Sender] = 5;
    AutoCompleteState state(*context, histories);
    prompt.Answer({PromptAnswer::No});
    EXPECT_FALSE(state.ClearHistory());
    EXPECT_TRUE(histories.cleared.empty());
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, "Do you want to remove all entries of the AutoComplete lists?");
    EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNo);

    // The one queued answer is used up, so the prompt falls back to its first choice and the
    // clearing goes ahead.
    EXPECT_TRUE(state.ClearHistory());
    EXPECT_EQ(histories.cleared,
              (std::vector<AutoCompleteList>{AutoCompleteList::Sender, AutoCompleteList::Receiver,
                                             AutoCompleteList::DownloadHosts}));
    // The fake is back at 1, 1 and 0, which counts as nothing typed although two lists are not
    // empty.
    EXPECT_FALSE(state.ClearHistoryEnabled(true));
}

TEST_F(AutoCompleteRules, OkSetsTheContextSwitchAndTheRunningAutoComplete) {
    AutoCompleteState state(*context, histories);
    EXPECT_TRUE(state.EnabledInContext());
    state.Ok(false);
    // The setting lives in two places, the stored integer and the atomic flag of the running
    // program; Ok has to move both together.
    EXPECT_EQ(image->autoCompleteEnabled, 0);
    EXPECT_FALSE(context->AutoCompleteActive.load());
    state.Ok(true);
    EXPECT_EQ(image->autoCompleteEnabled, 1);
    EXPECT_TRUE(context->AutoCompleteActive.load());
}

TEST(ProcessAutoCompleteHistories, ClearingLeavesEachPageItsDefaultEntry) {
    CnxRows rows;
    for (const char* text : {"NO_ADDRESS", "10.0.0.1", "host.example"}) {
        rows.RecordHistory(false, text);
    }
    for (const char* text : {"ANY_ADDRESS", "10.0.0.2"}) {
        rows.RecordHistory(true, text);
    }
    std::vector<std::string> hosts{"pc1", "pc2"};

    ProcessAutoCompleteHistories h(rows, hosts);
    EXPECT_EQ(h.EntryCount(AutoCompleteList::Sender), 3u);
    EXPECT_EQ(h.EntryCount(AutoCompleteList::Receiver), 2u);
    EXPECT_EQ(h.EntryCount(AutoCompleteList::DownloadHosts), 2u);
    h.Clear(AutoCompleteList::Sender);
    h.Clear(AutoCompleteList::Receiver);
    h.Clear(AutoCompleteList::DownloadHosts);
    EXPECT_EQ(rows.History(false), std::vector<std::string>{"NO_ADDRESS"});
    EXPECT_EQ(rows.History(true), std::vector<std::string>{"ANY_ADDRESS"});
    // The histories object works on the caller's vector itself, so clearing empties hosts here,
    // with no default entry left.
    EXPECT_TRUE(hosts.empty());
    EXPECT_EQ(h.EntryCount(AutoCompleteList::DownloadHosts), 0u);
    rows.Reset();
}

} // namespace
} // namespace ondara
