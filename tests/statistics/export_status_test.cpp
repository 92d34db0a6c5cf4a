#include "main_program/statistics/export_status.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using Change = ExportStatusKeeper::Change;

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
        ExportStatusKeeper keeper;
        keeper.Set(kExportEnabled, false, true);
        EXPECT_EQ(keeper.Set(c.kind, c.running, true), c.expected) << c.kind << " " << c.running;
        EXPECT_EQ(keeper.Shown(), c.expected == Change::Refused ? kExportEnabled : c.kind) << c.kind;
    }
    // Running shown once per run where the caller asks so.
    ExportStatusKeeper keeper;
    EXPECT_EQ(keeper.Set(kExportRunning, true, false), Change::Shown);
    EXPECT_EQ(keeper.Set(kExportRunning, true, false), Change::Refused);
    EXPECT_EQ(keeper.Set(kExportRunning, true, true), Change::Shown);
}

TEST(ExportStatusKeeperTest, TheFailureStaysOverEnabledAndRunningUntilWritesWorkOrTheKindMovesOn) {
    ExportStatusKeeper keeper;
    EXPECT_FALSE(keeper.FailuresOver().has_value());
    keeper.Set(kExportRunning, true, false);
    keeper.WriteFailed();
    EXPECT_EQ(keeper.Shown(), kExportFailing);
    EXPECT_EQ(keeper.Set(kExportEnabled, true, false), Change::Kept);
    EXPECT_EQ(keeper.Set(kExportRunning, true, false), Change::Kept);
    EXPECT_EQ(keeper.Shown(), kExportFailing);
    // Writes work again: the kind set meanwhile comes back, once.
    EXPECT_EQ(keeper.FailuresOver(), kExportRunning);
    EXPECT_FALSE(keeper.FailuresOver().has_value());
    EXPECT_EQ(keeper.Shown(), kExportRunning);

    // Any other kind, or enabled on a closed export, ends the failure itself.
    keeper.WriteFailed();
    EXPECT_EQ(keeper.Set(kExportDisabled, true, false), Change::Shown);
    EXPECT_EQ(keeper.Shown(), kExportDisabled);
    EXPECT_FALSE(keeper.FailuresOver().has_value());
    keeper.WriteFailed();
    EXPECT_EQ(keeper.Set(kExportEnabled, false, false), Change::Shown);
    EXPECT_EQ(keeper.Shown(), kExportEnabled);

    // A new session starts clean.
    keeper.WriteFailed();
    keeper.NewSession();
    EXPECT_EQ(keeper.Shown(), kExportEnabled);
    EXPECT_FALSE(keeper.FailuresOver().has_value());
}

} // namespace
} // namespace ondara
