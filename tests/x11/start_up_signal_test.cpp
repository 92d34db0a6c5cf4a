// A second instance of either program says that one runs already and waits for a click: a
// termination signal ends it in order without one, its box's text in its trace.

#include "common/program_names.h"
#include "platform/instance_socket.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/x11/display_program.h"
#include "tests/x11/program_home.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace ondara {
namespace {

using namespace std::chrono_literals;

struct SecondInstance {
    const char* name;
    const char* program;
    const char* marker;   // the instance marker the running one holds
    const char* boxTitle; // the box's, as no other window of the program is shown
    const char* boxText;  // its first line
    int status;           // the exit status of the refused start
};

const SecondInstance kInstances[] = {
    {"OndaraV2", ONDARA_MAIN_PROGRAM_PATH, kMainProgramInstanceName, test::kMainTitle,
     "Only one instance of Ondara V2 can run.", 1},
    {"Automation", ONDARA_AUTOMATION_PATH, kAutomationInstanceName, test::kToolTitle,
     "Only one instance of the Automation Tool for Ondara V2 can be active.", 0},
};

class SecondInstanceBox : public testing::TestWithParam<std::tuple<SecondInstance, int>> {
protected:
    void SetUp() override {
        display =
            std::make_unique<test::XvfbDisplay>(test::DisplaySetup{1024, 768, test::WindowManager::OfTheRun});
        if (display->Name().empty()) {
            GTEST_SKIP() << display->Error();
        }
        test::AdoptOrphans();
    }

    void TearDown() override {
        if (display && HasFailure()) {
            display->ReportPictures(testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        program.reset();
        if (display) {
            test::EndChildren(display->OwnPids());
        }
        display.reset();
    }

    std::unique_ptr<test::XvfbDisplay> display;
    test::ProgramHome home;
    std::unique_ptr<test::DisplayProgram> program;
};

TEST_P(SecondInstanceBox, EndsOnATerminationSignalWithItsTextTraced) {
    const auto& [instance, signal] = GetParam();
    // General and network lines, to a file: the main program's trace, and the tool's, which it
    // names below its files folder.
    home.Write(home.Profile(), "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) +
                                   "\nDebugLevel=65539\nDebugFileName=" + home.Trace() +
                                   "\nAutomatonDebugLevel=65539\nAutomatonDebugFileName=tool_trace.log\n");
    const std::string tracePath =
        instance.marker == std::string(kMainProgramInstanceName)
            ? home.Trace()
            : home.Home() + "/Public/Corvane/Ondara V2/Ondara V2 Files/tool_trace.log";
    // The running instance: its marker, in the programs' instance space.
    const test::ScopedEnv space("XDG_RUNTIME_DIR", home.Runtime());
    platform::InstanceSocket running;
    ASSERT_EQ(
        running.ClaimMarker(
            instance.marker, [](const std::string&, pid_t) {}, [](const std::string&, pid_t) {}, ::getuid()),
        platform::InstanceSocket::Claim::kClaimed)
        << running.Refusal();

    test::ProgramOptions options;
    options.environment = home.Environment("/usr/bin:/bin");
    program = std::make_unique<test::DisplayProgram>(instance.program, std::vector<std::string>{},
                                                     display->Name(), options);
    const std::optional<test::WindowId> box = display->WaitFor(instance.boxTitle, {}, 120s);
    ASSERT_TRUE(box.has_value()) << "no box";
    ASSERT_TRUE(program->Running());

    ASSERT_EQ(::kill(program->Pid(), signal), 0);
    // Seconds, not a click: the bound only holds a busy machine.
    EXPECT_EQ(program->WaitExit(30s), std::optional<int>(instance.status)) << strsignal(signal);
    const std::string trace = test::ReadFile(tracePath);
    EXPECT_NE(trace.find("Session end requested by a signal"), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("Closed, the start ends on a signal: ") + instance.boxText),
              std::string::npos)
        << trace;
}

INSTANTIATE_TEST_SUITE_P(Programs, SecondInstanceBox,
                         testing::Combine(testing::ValuesIn(kInstances),
                                          testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const auto& info) {
                             const int signal = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (signal == SIGTERM  ? "_SIGTERM"
                                     : signal == SIGINT ? "_SIGINT"
                                                        : "_SIGHUP");
                         });

} // namespace
} // namespace ondara
