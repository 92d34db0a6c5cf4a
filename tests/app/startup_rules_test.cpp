/*
 * Checks the decisions taken while the program starts: whether the system version is accepted,
 * whether the run only acts on other instances, and which folders, context, tab and traffic a
 * start leads to. Command lines go through ParseCommandLine or RunEarlyStart, and the resulting
 * flags feed the planning functions. Side effects on instances, receiver and senders are replaced
 * by callbacks, so the tests can count calls and record their order.
 */
#include "main_program/app/early_start.h"
#include "main_program/app/startup_rules.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ondara {
namespace {

// Both numbers of the version matter: {6, 1} gives 7 while {6, 2} gives 0, the result that {10, 0}
// shares.
TEST(StartupRules, OsClassOfVersion) {
    EXPECT_EQ(OsClassOf({6, 1}), 7);
    EXPECT_EQ(OsClassOf({6, 0}), 6);
    EXPECT_EQ(OsClassOf({5, 2}), 5);
    EXPECT_EQ(OsClassOf({5, 1}), 4);
    EXPECT_EQ(OsClassOf({6, 2}), 0);
    EXPECT_EQ(OsClassOf({10, 0}), 0);
    EXPECT_EQ(OsClassOf(CurrentSystemVersion()), 7);
}

TEST(StartupRules, RefusedVersionEndsBeforeTheCommandLine) {
    int asked = 0;
    InstanceOperations ops;
    // The probe claims that an instance answers, so -STOP would have a target; a count of zero
    // shows that the refusal came first.
    ops.probeMarker = [&] {
        ++asked;
        return platform::InstanceSocket::Probe{platform::InstanceSocket::Probe::State::kAnswers, {}};
    };
    const EarlyStart start = RunEarlyStart({10, 0}, {"-STOP"}, ops);
    EXPECT_EQ(start.outcome, EarlyOutcome::VersionRefused);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(start.flags.stopSwitch);
    EXPECT_NE(VersionRefusalText().find("is not designed for this version of system."), std::string::npos);
}

TEST(StartupRules, StopRoadEndsWithoutWindow) {
    InstanceOperations ops;
    ops.openTrace = [] {};
    ops.probeMarker = [] { return platform::InstanceSocket::Probe{}; };
    EXPECT_EQ(RunEarlyStart({6, 1}, {"-UNLOAD"}, ops).outcome, EarlyOutcome::ActedOnInstances);
    const EarlyStart start = RunEarlyStart({6, 1}, {"-S01"}, ops);
    EXPECT_EQ(start.outcome, EarlyOutcome::Continue);
    EXPECT_EQ(start.osClass, 7);
    // Switch numbers start at 1 and the array at 0, so -S01 sets element 0.
    EXPECT_TRUE(start.flags.startSenderSwitches[0]);
}

TEST(StartupRules, DefaultFoldersBelowPublicShare) {
    test::TempDir dir;
    const DefaultFolders folders = CreateDefaultFolders(dir.path());
    EXPECT_EQ(folders.userFilesFolder, dir.path() + "/Corvane/Ondara V2/Ondara V2 Files");
    EXPECT_TRUE(std::filesystem::is_directory(folders.userFilesFolder));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/Corvane/Ondara V2/Automation Tool Files"));
    // Existing folders are no error; an unusable base is ignored.
    EXPECT_EQ(CreateDefaultFolders(dir.path()).productFolder, dir.path() + "/Corvane/Ondara V2");
    EXPECT_TRUE(CreateDefaultFolders("").productFolder.empty());
    test::WriteFile(dir.file("plain"), "x");
    // No folder can be made below a regular file; this call passes by returning without an
    // exception, as its result is not checked.
    CreateDefaultFolders(dir.file("plain"));
}

// A context named on the command line wins over the last one used, and the plan is interactive
// only for the run without arguments.
TEST(StartupRules, StartContextChoiceAndBoxes) {
    CommandLineFlags none;
    StartContextPlan plan = PlanStartContext(none, "/last.ctx");
    EXPECT_EQ(plan.path, "/last.ctx");
    EXPECT_TRUE(plan.interactive);

    const CommandLineFlags lone = ParseCommandLine({"/cmd.ctx"});
    plan = PlanStartContext(lone, "/last.ctx");
    EXPECT_EQ(plan.path, "/cmd.ctx");
    EXPECT_FALSE(plan.interactive);

    const CommandLineFlags context = ParseCommandLine({"-CONTEXT:/ctx.ctx", "-R"});
    EXPECT_EQ(PlanStartContext(context, "/last.ctx").path, "/ctx.ctx");

    // -R alone asks for no work but nobody may be there to answer a box.
    const CommandLineFlags receiver = ParseCommandLine({"-R"});
    plan = PlanStartContext(receiver, "/last.ctx");
    EXPECT_EQ(plan.path, "/last.ctx");
    EXPECT_FALSE(plan.interactive);
    EXPECT_TRUE(PlanStartContext(none, "").path.empty());
}

TEST(StartupRules, StartTabAndSwitchOrder) {
    EXPECT_EQ(StartTabFor(ParseCommandLine({"-R"})), StartTab::Receiver);
    // A sender switch outranks -R when both are given.
    EXPECT_EQ(StartTabFor(ParseCommandLine({"-R", "-S02"})), StartTab::SenderStatistics);
    EXPECT_EQ(StartTabFor(ParseCommandLine({"-SAUTOMATIC"})), StartTab::SenderStatistics);
    EXPECT_EQ(StartTabFor(ParseCommandLine({"-FROMAUTOMATION"})), StartTab::SenderParameters);

    std::vector<std::string> calls;
    StartSwitchActions actions;
    actions.startReceiver = [&] { calls.push_back("R"); };
    actions.startAutomatic = [&] { calls.push_back("A"); };
    actions.selectUnitaryMode = [&] { calls.push_back("U"); };
    // The callback gets an index from 0: -S05 arrives as 4 and is recorded as "5".
    actions.startSenderIfReady = [&](int n) { calls.push_back(std::to_string(n + 1)); };

    // The order of the command line does not count: the receiver starts first, then unitary mode
    // is selected, then the senders follow in ascending number.
    ApplyStartSwitches(ParseCommandLine({"-S05", "-R", "-S03"}), actions);
    EXPECT_EQ(calls, (std::vector<std::string>{"R", "U", "3", "5"}));
    calls.clear();
    // -SAUTOMATIC overrides -SALL: unitary mode is not selected and no single sender is started.
    ApplyStartSwitches(ParseCommandLine({"-SALL", "-SAUTOMATIC"}), actions);
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    calls.clear();
    ApplyStartSwitches(ParseCommandLine({"-FROMAUTOMATION"}), actions);
    EXPECT_TRUE(calls.empty());
}

// A context file alone still lets it show, but -FROMAUTOMATION suppresses it although that switch
// starts no traffic.
TEST(StartupRules, GettingStartedOnlyWithoutStartSwitches) {
    EXPECT_TRUE(ShowsGettingStarted(CommandLineFlags{}, false));
    EXPECT_FALSE(ShowsGettingStarted(CommandLineFlags{}, true));
    EXPECT_TRUE(ShowsGettingStarted(ParseCommandLine({"/a.ctx"}), false));
    EXPECT_FALSE(ShowsGettingStarted(ParseCommandLine({"-FROMAUTOMATION"}), false));
    EXPECT_FALSE(ShowsGettingStarted(ParseCommandLine({"-R"}), false));
    EXPECT_FALSE(ShowsGettingStarted(ParseCommandLine({"-S02"}), false));
}

} // namespace
} // namespace ondara
