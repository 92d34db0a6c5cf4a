/*
 * Checks the part of a scenario run that needs no main program: loops, waits, dispatch by part and
 * type, and launched programs. Lines go to one LocalCommands, either through Walk, which follows a
 * whole part, or straight to DispatchCommand, whose return value tells the caller what to do next
 * while CommandResult carries severity and text. Wait lengths and command-line splitting are plain
 * function checks, but the launch tests start real processes and read /proc, so they need Linux.
 */
#include "automation/engine/external_application.h"
#include "automation/engine/local_commands.h"

#include "common/text_field.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/held_signals.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

using test::Record;

class LocalCommandsTest : public testing::Test {
protected:
    LocalCommandsTest() { state.runState.store(kRunRunning); }

    // Runs a part's lines as the executor walks them; returns the lines sent, in order.
    std::vector<int> Walk(const std::vector<CommandRecord>& lines) {
        // DispatchCommand moves `i` itself to jump back to a loop's body, and the ++i then steps
        // on from there, so an index can appear several times in the list. The limit of 100 sent
        // lines ends a loop that would keep sending.
        std::vector<int> sent;
        for (int i = 0; i < static_cast<int>(lines.size()) && sent.size() < 100; ++i) {
            CommandResult result{};
            if (local.DispatchCommand(lines[static_cast<std::size_t>(i)], i, result) == kDispatchSend) {
                sent.push_back(i);
            }
        }
        return sent;
    }

    ToolState state;
    MainProgramClient client{[] { return 0; }};
    test::QueuedFrame frame;
    test::SteppingClock clock;
    // Declared last because its initializer uses the members above, and members are built in
    // declaration order.
    LocalCommands local{true, state, client, frame, clock};
};

CommandRecord Repeat(std::int32_t count) {
    CommandRecord record = Record(kSenderPart, kSenderRepeat);
    record.message.params.repeat.count = count;
    return record;
}

// A line that is sent, so its index marks in Walk's list each time a loop body ran.
CommandRecord Stop() {
    return Record(kSenderPart, kSenderStopAll);
}

CommandRecord EndRepeat() {
    return Record(kSenderPart, kSenderEndRepeat);
}

TEST_F(LocalCommandsTest, RepeatRunsItsBodyCountTimesAndLoopsNest) {
    EXPECT_EQ(Walk({Repeat(3), Stop(), Stop(), EndRepeat(), Stop()}),
              (std::vector<int>{1, 2, 1, 2, 1, 2, 4}));
    // The inner loop (1 to 3) counts afresh on each outer pass: 2, 2, then 4, and the same again.
    EXPECT_EQ(Walk({Repeat(2), Repeat(2), Stop(), EndRepeat(), Stop(), EndRepeat()}),
              (std::vector<int>{2, 2, 4, 2, 2, 4}));
    EXPECT_EQ(local.RepeatDepth(), 0u);
}

TEST_F(LocalCommandsTest, AnUnmatchedEndRepeatAndABadCountDoNoHarm) {
    EXPECT_EQ(Walk({EndRepeat(), Stop()}), std::vector<int>{1});
    // A count of zero or below still runs the body once; it does not skip it.
    EXPECT_EQ(Walk({Repeat(0), Stop(), EndRepeat()}), std::vector<int>{1});
    EXPECT_EQ(Walk({Repeat(-5), Stop(), EndRepeat()}), std::vector<int>{1});
}

TEST_F(LocalCommandsTest, DispatchByPartAndType) {
    struct Case {
        std::uint8_t part;
        std::int32_t type;
        DispatchResult expected;
    };
    const Case cases[] = {
        {kSenderPart, kSenderSetAndStart, kDispatchSend},
        {kSenderPart, kSenderStopScenario, kDispatchStopScenario},
        {kSenderPart, kSenderCommentType, kDispatchDone},
        {kSenderPart, kReceiverStart, kDispatchDone},
        {kReceiverPart, kReceiverStart, kDispatchSend},
        {kReceiverPart, kReceiverStopScenario, kDispatchStopScenario},
        {kReceiverPart, kSenderStopAll, kDispatchDone},
        {kReceiverPart, kReceiverCommentType, kDispatchDone},
    };
    for (const Case& c : cases) {
        int line = 0;
        CommandResult result{};
        // Starts from a failure so that the "0" below shows the dispatch resets the severity,
        // whichever result it returns.
        CopyText(result.severity, "2");
        EXPECT_EQ(local.DispatchCommand(Record(c.part, c.type), line, result), c.expected) << c.type;
        EXPECT_STREQ(result.severity, "0");
    }
}

TEST_F(LocalCommandsTest, WaitsAreSkippedInStepModeAndAPastTargetIsReported) {
    int line = 0;
    CommandResult result{};
    state.runState.store(kRunStepping);
    EXPECT_EQ(
        local.DispatchCommand(test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0), line, result),
        kDispatchWaitSkipped);
    state.runState.store(kRunRunning);
    EXPECT_EQ(
        local.DispatchCommand(test::WaitLine(kSenderPart, kWaitDateTime, 1, 2001, 1, 0, 0, 0), line, result),
        kDispatchWaitPast);
}

TEST_F(LocalCommandsTest, AFinishedWaitCallsTheServerAndReportsItsFailure) {
    int line = 0;
    CommandResult result{};
    EXPECT_EQ(
        local.DispatchCommand(test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 3), line, result),
        kDispatchDone);
    // The wait itself counts as done, so the failed call shows only in the result, not in the
    // return value.
    EXPECT_STREQ(result.severity, "2");
    EXPECT_STREQ(result.text, "RPC connection with ODV2 failed. Can't send command. Return code 1722");
    EXPECT_GE(frame.countdowns.load(), 3);
}

TEST(WaitDuration, ByKind) {
    // The expected times are UTC seconds; another zone could shift the span to 2100.
    test::ScopedEnv tz("TZ", "UTC");
    const DateTime now{2026, 6, 1, 12, 0, 0, 0};
    struct Case {
        WaitParams wait;
        std::optional<std::int64_t> ms;
    };
    // Durations and periods get 1 ms on top, so zero still gives 1: 1 h 2 min 3 s is 3723 s, or
    // 3723001 ms. Waits for a clock time get a whole second: 12:00:10 seen from 12:00:00 is 10 + 1
    // s, or 11000 ms. A past date gives no value.
    const Case cases[] = {
        {{kWaitDuration, 0, 0, 0, 1, 2, 3}, 3723001},
        {{kWaitDuration, 0, 0, 0, 0, 0, 0}, 1},
        {{kWaitPeriod, 0, 0, 99, 23, 59, 59}, INT64_C(8639999001)},
        {{kWaitDateTime, 6, 2026, 1, 12, 0, 10}, 11000},
        {{kWaitDateTime, 6, 2026, 1, 11, 59, 59}, std::nullopt},
        {{kWaitDateTime, 1, 2100, 1, 0, 0, 0}, (INT64_C(4102444800) - 1780315200 + 1) * 1000},
        {{kWaitTimeOfDay, 0, 0, 0, 12, 0, 5}, 6000},
        // Already past today: tomorrow at that time.
        {{kWaitTimeOfDay, 0, 0, 0, 11, 0, 0}, (23 * 3600 + 1) * 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaitDurationMs(c.wait, now), c.ms) << c.wait.kind << " " << c.wait.hour;
    }
}

TEST(ExternalApplication, SplitsWithoutAShell) {
    // Quotes keep spaces and are dropped, and a quoted piece joins the text it touches: d"e f"
    // becomes "de f".
    EXPECT_EQ(SplitCommandLine("prog  a \"b c\" d\"e f\""),
              (std::vector<std::string>{"prog", "a", "b c", "de f"}));
    EXPECT_EQ(SplitCommandLine("x ; rm -rf /"), (std::vector<std::string>{"x", ";", "rm", "-rf", "/"}));
    EXPECT_TRUE(SplitCommandLine("   ").empty());
}

TEST(ExternalApplication, ReportsTheExitCode) {
    struct Case {
        const char* line;
        std::uint32_t code;
    };
    // A program that can't be started, or an empty line, gives 1, which looks the same as a
    // program that itself exits with 1.
    const Case cases[] = {
        {"/bin/sh -c \"exit 0\"", 0},
        {"/bin/sh -c \"exit 2\"", 2},
        {"true", 0},
        {"/nonexistent/program", 1},
        {"", 1},
        // A shell's metacharacters are plain arguments.
        {"/bin/echo $(false) ; exit 3", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchExternalApplication(c.line), c.code) << c.line;
    }
}

// A scenario's program starts clean, whatever the tool ignores or blocks: it reports through its
// exit code whether it found QUIT or USR1 ignored (3) or any signal blocked (4).
TEST(ExternalApplication, StartsWithDefaultSignalsAndNoneBlocked) {
    const test::TempDir dir;
    const std::string script = dir.file("signals.sh");
    // Signal n is bit n-1 of these hex masks, so QUIT (3) is 0x4 and USR1 (10) is 0x200, together
    // 0x204.
    test::WriteFile(script, "ign=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
                            "blk=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)\n"
                            "[ $(( 0x$ign & 0x204 )) -eq 0 ] || exit 3\n"
                            "[ $(( 0x$blk )) -eq 0 ] || exit 4\n"
                            "exit 0\n");
    // Must hold during the launch: a child inherits ignored and blocked signals unless the
    // launcher resets them.
    test::HeldSignals held({SIGQUIT, SIGUSR1}, {SIGUSR2});
    ASSERT_TRUE(held.Ok());
    const std::uint32_t code = LaunchExternalApplication("/bin/sh " + script);
    held.Release();
    EXPECT_EQ(code, 0u);
}

} // namespace
} // namespace ondara
