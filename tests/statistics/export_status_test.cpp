/*
 * Checks the rules for the export status text: which kinds may replace the one shown, and how a
 * write failure covers them. Set answers Shown, Refused or Kept, and the keeper passes the texts
 * it shows to a callback that ShownTexts records. WriteFailed puts the failing text on top;
 * FailuresOver, NewSession or a Set that ends the failure takes it off.
 */
#include "main_program/statistics/export_status.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using Change = ExportStatusKeeper::Change;
using RunningAgain = ExportStatusKeeper::RunningAgain;

// The texts a keeper put on its page, in order.
struct ShownTexts {
    std::vector<std::string> texts;
    // The callback holds a pointer to this object, so the object must outlive the keeper's calls
    // and stay in place; the tests declare it before the keeper.
    ExportStatusKeeper::ShowStatus Show() {
        return [this](const std::string& text, ColorRef, bool) { texts.push_back(text); };
    }
};

TEST(ExportStatusKeeperTest, AKindIsTakenOnlyWhereTheExportStateAllowsIt) {
    struct Case {
        int kind;
        bool running;
        Change expected;
    };
    const Case cases[] = {
        {kExportDisabled, false, Change::Shown}, {kExportEnabled, true, Change::Shown},
        {kExportRunning, true, Change::Shown},   {kExportRunning, false, Change::Refused},
        {kExportStopped, false, Change::Shown},  {kExportStopped, true, Change::Refused},
        {kExportFailing, true, Change::Refused}, {-1, false, Change::Refused},
    };
    for (const Case& c : cases) {
        ShownTexts shown;
        ExportStatusKeeper keeper(RunningAgain::Shown, shown.Show());
        // Puts one text on the page first, so a refused change leaves one text and Enabled, and a
        // shown one makes two.
        keeper.Set(kExportEnabled, false);
        EXPECT_EQ(keeper.Set(c.kind, c.running), c.expected) << c.kind << " " << c.running;
        EXPECT_EQ(keeper.Shown(), c.expected == Change::Refused ? kExportEnabled : c.kind) << c.kind;
        EXPECT_EQ(shown.texts.size(), c.expected == Change::Shown ? 2u : 1u) << c.kind;
    }
    // Running shown once per run where the page asks so.
    ShownTexts once;
    ExportStatusKeeper sender(RunningAgain::Refused, once.Show());
    EXPECT_EQ(sender.Set(kExportRunning, true), Change::Shown);
    EXPECT_EQ(sender.Set(kExportRunning, true), Change::Refused);
    EXPECT_EQ(once.texts, std::vector<std::string>{"Export is running"});
    ShownTexts again;
    ExportStatusKeeper receiver(RunningAgain::Shown, again.Show());
    EXPECT_EQ(receiver.Set(kExportRunning, true), Change::Shown);
    EXPECT_EQ(receiver.Set(kExportRunning, true), Change::Shown);
    EXPECT_EQ(again.texts.size(), 2u);
}

TEST(ExportStatusKeeperTest, TheFailureStaysOverEnabledAndRunningUntilWritesWorkOrTheKindMovesOn) {
    ShownTexts shown;
    ExportStatusKeeper keeper(RunningAgain::Refused, shown.Show());
    keeper.FailuresOver();
    EXPECT_TRUE(shown.texts.empty());
    keeper.Set(kExportRunning, true);
    keeper.WriteFailed();
    EXPECT_EQ(keeper.Shown(), kExportFailing);
    EXPECT_EQ(shown.texts.back(), "Export is failing");
    // Kept stores the kind behind the failure without showing it: first Enabled, then Running, so
    // Running is the text that returns.
    EXPECT_EQ(keeper.Set(kExportEnabled, true), Change::Kept);
    EXPECT_EQ(keeper.Set(kExportRunning, true), Change::Kept);
    EXPECT_EQ(keeper.Shown(), kExportFailing);
    EXPECT_EQ(shown.texts.back(), "Export is failing");
    // Writes work again: the kind set meanwhile comes back, once.
    keeper.FailuresOver();
    EXPECT_EQ(shown.texts.back(), "Export is running");
    const std::size_t shows = shown.texts.size();
    keeper.FailuresOver();
    EXPECT_EQ(shown.texts.size(), shows);
    EXPECT_EQ(keeper.Shown(), kExportRunning);

    // Any other kind, or enabled on a closed export, ends the failure itself.
    keeper.WriteFailed();
    EXPECT_EQ(keeper.Set(kExportDisabled, true), Change::Shown);
    EXPECT_EQ(keeper.Shown(), kExportDisabled);
    keeper.WriteFailed();
    // The same kind was only kept above, while the export was running; with false it replaces the
    // failure at once.
    EXPECT_EQ(keeper.Set(kExportEnabled, false), Change::Shown);
    EXPECT_EQ(keeper.Shown(), kExportEnabled);

    // A new session starts clean.
    keeper.WriteFailed();
    // The failure goes without a call to FailuresOver; Enabled was the last kind set before it.
    keeper.NewSession();
    EXPECT_EQ(keeper.Shown(), kExportEnabled);
}

} // namespace
} // namespace ondara
