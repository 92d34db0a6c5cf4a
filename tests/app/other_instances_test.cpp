#include "main_program/app/other_instances.h"

#include "common/trace.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ondara {
namespace {

using State = platform::InstanceSocket::Probe::State;

constexpr char kFolderRefused[] = "The folder '/tmp/OndaraV2-1000' cannot be used: it belongs to user 1001.";
constexpr char kSocketRefused[] =
    "The instance marker '/run/user/1000/ODV2Darivovinamedpipe' cannot be reached: Permission denied.";
constexpr char kNoAnswer[] = "its holder did not answer within 2 s";
constexpr char kOtherUsers[] = "its holder 200 belongs to user 1002";

// What the system answers, what the road does then, and what it says. This process is 100.
struct Case {
    const char* name;
    bool stop;
    bool unload;
    platform::InstanceSocket::Probe marker;
    std::vector<pid_t> found;
    std::string holderMissed;
    pid_t endedKill;            // KillTask finds it ended (-1)
    pid_t refusedKill;          // KillTask is refused (-2)
    std::string requestRefused; // why the holder did not take the request; empty: it did
    InstanceActionResult result;
    int status; // the program's exit status
    std::vector<pid_t> killed;
    std::vector<std::string> requests;
    std::string stderrText; // all of it
    std::string traceLine;  // one line of the trace
};

// The trace is on in the settings, with its file at `trace`.
InstanceOperations FakeOperations(const Case& c, std::vector<pid_t>& killed,
                                  std::vector<std::string>& requests, const std::string& trace) {
    InstanceOperations ops;
    ops.openTrace = [trace] {
        SetDebugLevel(kTraceGeneral | kTraceToFile);
        OpenTraceFile(trace);
    };
    ops.probeMarker = [&c] { return c.marker; };
    ops.findMainPrograms = [&c] {
        InstanceProcesses processes;
        for (const pid_t pid : c.found) {
            processes.tasks.push_back({pid, platform::UniqueFd(), "OndaraV2"});
        }
        processes.holderMissed = c.holderMissed;
        return processes;
    };
    ops.kill = [&c, &killed](const FoundTask& task) {
        killed.push_back(task.pid);
        return task.pid == c.endedKill ? -1 : task.pid == c.refusedKill ? -2 : 0;
    };
    ops.request = [&c, &requests](std::string_view request, std::string& why) {
        requests.emplace_back(request);
        why = c.requestRefused;
        return c.requestRefused.empty();
    };
    ops.self = 100;
    return ops;
}

// Every failure exits 1 and says why on stderr and in the trace file the settings name (this road
// opens it itself: no window reads the settings); only a marker that is not there, or nothing else
// to act on, is a quiet 0.
TEST(OtherInstances, EachOutcomeItsStatusAndItsWords) {
    const std::vector<pid_t> three = {200, 100, 300};
    const platform::InstanceSocket::Probe none{State::kNone, {}};
    const platform::InstanceSocket::Probe answers{State::kAnswers, {}};
    const std::string unreachable = std::string("the running instance cannot be reached: ") + kOtherUsers;
    const std::string notTaken = std::string("the stop request was not taken: ") + kNoAnswer;
    // clang-format off
    const Case cases[] = {
        // name, -STOP, -UNLOAD, marker, found, holderMissed, ended, refused, requestRefused,
        //   result, status, killed, requests, stderr, trace line
        {"no marker", true, true, none, {100, 200}, "", 0, 0, "",
         InstanceActionResult::NoInstance, 0, {}, {}, "", "Stop/Unload without running instance of Ondara V2"},
        {"a folder another user made, -STOP", true, false, {State::kRefused, kFolderRefused}, three, "", 0, 0, "",
         InstanceActionResult::MarkerRefused, 1, {}, {},
         std::string("OndaraV2: ") + kFolderRefused + "\n", std::string("Ondr:") + kFolderRefused},
        {"a marker closed to this user, -UNLOAD", false, true, {State::kRefused, kSocketRefused}, three, "", 0, 0, "",
         InstanceActionResult::MarkerRefused, 1, {}, {},
         std::string("OndaraV2: ") + kSocketRefused + "\n", std::string("Ondr:") + kSocketRefused},
        {"only this process", false, true, answers, {100}, "", 0, 0, "",
         InstanceActionResult::NoOtherProcess, 0, {}, {}, "", "Process Ondara V2 Vareveze not found"},
        {"a holder of another user, -STOP", true, false, answers, {100}, kOtherUsers, 0, 0, "",
         InstanceActionResult::Unreachable, 1, {}, {},
         "OndaraV2: " + unreachable + "\n", "Ondr:The running instance cannot be reached: " + std::string(kOtherUsers)},
        {"a holder of another user, -UNLOAD", false, true, answers, {}, kOtherUsers, 0, 0, "",
         InstanceActionResult::Unreachable, 1, {}, {},
         "OndaraV2: " + unreachable + "\n", "Ondr:The running instance cannot be reached: " + std::string(kOtherUsers)},
        {"-UNLOAD kills every other one, even with -STOP; one ended meanwhile", true, true, answers, three, "", 200, 0, "",
         InstanceActionResult::Killed, 0, {200, 300}, {}, "", "Process Ondara V2 Vareveze killed"},
        {"-UNLOAD whose signal is refused", false, true, answers, three, "", 0, 300, "",
         InstanceActionResult::KillRefused, 1, {200, 300}, {},
         "OndaraV2: process 300 was not killed: the system refused the signal\n",
         "Ondr:Process 300 was not killed: the system refused the signal"},
        {"-STOP asks the holder once", true, false, answers, three, "", 0, 0, "",
         InstanceActionResult::Stopped, 0, {}, {"STOP"}, "", ""},
        {"-STOP not taken", true, false, answers, three, "", 0, 0, kNoAnswer,
         InstanceActionResult::StopNotTaken, 1, {}, {"STOP"},
         "OndaraV2: " + notTaken + "\n", "Ondr:The stop request was not taken: " + std::string(kNoAnswer)},
    };
    // clang-format on
    test::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pid_t> killed;
        std::vector<std::string> requests;
        const std::string trace = dir.file("trace" + std::to_string(++n) + ".log");
        InstanceActionResult result{};
        std::string said;
        {
            // The trace the road opens is closed, and the level put back, before it is read.
            const test::TraceLevel level(kTraceGeneral);
            testing::internal::CaptureStderr();
            result = ActOnOtherInstances(c.stop, c.unload, FakeOperations(c, killed, requests, trace));
            said = testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ExitStatusOf(result), c.status);
        EXPECT_EQ(killed, c.killed);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(said, c.stderrText);
        ASSERT_TRUE(std::filesystem::exists(trace));
        if (!c.traceLine.empty()) {
            EXPECT_NE(test::ReadFile(trace).find(c.traceLine + "\r\n"), std::string::npos)
                << test::ReadFile(trace);
        }
    }
}

} // namespace
} // namespace ondara
