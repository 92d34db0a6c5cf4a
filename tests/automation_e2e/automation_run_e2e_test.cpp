/*
 * Runs scenarios through the tool's run control against a real main program process, with the test
 * thread acting as the GUI thread. The fixture puts a recording relay between the client and the
 * program's RPC port, so tests can check both the result lines and the calls on the wire. A test
 * fills the frame's sender and receiver lines, calls RunScenario, pumps the queue until the run is
 * idle, waits for the threads to end, then reads the results. Health checks bypass the relay and
 * leave its record untouched. The tests finish by asking the program to close and checking its
 * exit.
 */
#include "automation/engine/main_program_finder.h"
#include "automation/engine/run_control.h"
#include "automation/engine/tool_settings.h"
#include "automation_interface/automation_interface.h"
#include "automation_interface/command_marshal.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/automation_e2e/wire_tap.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/automation_run/run_fakes.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::QueuedFrame;
using test::Record;
using test::TappedRequest;

// Starts the program the finder asks for as a child of the test, so the test can end it.
class ChildStarter final : public ProcessStarter {
public:
    // Returns 0 for a started child, ENOENT when the command is empty or names another program,
    // and ECHILD when the child has no pid. The command is recorded first, so a refused start
    // shows up in `commands` too.
    int Start(const std::vector<std::string>& argv) override {
        commands.push_back(argv);
        // The expected path is in canonical form, so the finder must hand over a path without
        // symlinks or dot segments to match it.
        if (argv.empty() || argv[0] != std::filesystem::canonical(ONDARA_MAIN_PROGRAM_PATH).string()) {
            return ENOENT;
        }
        // argv[0] is left out because MainProgramProcess takes the arguments alone. A second start
        // would replace the child held here.
        child = std::make_unique<test::MainProgramProcess>(
            std::vector<std::string>(argv.begin() + 1, argv.end()));
        return child->Pid() > 0 ? 0 : ECHILD;
    }

    std::vector<std::vector<std::string>> commands;
    std::unique_ptr<test::MainProgramProcess> child;
};

// One result line as the frame should hold it. Both flags default to false, so {"text"} is a plain
// line, {"text", true} an error and {"text", false, true} a warning.
struct Expected {
    std::string text;
    bool error = false;
    bool warning = false;
};

// Checks count and order as well as content. The ASSERT on the size returns from this helper
// alone: it keeps the loop from indexing past the shorter list, while the calling test goes on.
void ExpectLines(const std::vector<ResultLine>& lines, const std::vector<Expected>& expected) {
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << "line " << i;
        EXPECT_EQ(lines[i].error, expected[i].error) << lines[i].text;
        EXPECT_EQ(lines[i].warning, expected[i].warning) << lines[i].text;
    }
}

// Takes the half-open range [from, to) and clips it to the list: 2 to 5 on four requests yields
// entries 2 and 3, and a start past the end yields nothing.
std::vector<std::uint16_t> Opnums(const std::vector<TappedRequest>& requests, std::size_t from,
                                  std::size_t to) {
    std::vector<std::uint16_t> opnums;
    for (std::size_t i = from; i < to && i < requests.size(); ++i) {
        opnums.push_back(requests[i].opnum);
    }
    return opnums;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class AutomationRunE2e : public testing::Test {
protected:
    void SetUp() override {
        // The order of the steps matters: the port goes into the settings first, the store is then
        // opened and read back, and the tap needs the port as its target. Run control comes last
        // because it takes the client and calls the finder.
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        // The closing check counts trace entries, so lines left by an earlier test would spoil the
        // count.
        std::filesystem::remove(TracePath());
        // No start context: the tool drives the program from its first moment, and a context opened
        // at start could race with that. The default ports serve nothing these tests look at.
        test::WriteMainSettings(rpcPort, 0x10003, std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH + "\n");
        store = platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
        // The tool reads the port from the profile it shares with the main program.
        ToolSettings settings;
        LoadToolSettings(*store, settings, kDefaultOsLevel);
        ASSERT_EQ(settings.rpcPort, rpcPort);
        // The program need not be running yet: the tap connects to its target only when a client
        // connects to the tap.
        tap = std::make_unique<test::WireTap>(static_cast<std::uint16_t>(rpcPort));
        ASSERT_GT(tap->Port(), 0);
        // The test's pid serves as the tool window value, and the registration call is later
        // checked for the same number.
        state.toolWindow.store(static_cast<std::int32_t>(::getpid()));
        finder = std::make_unique<MainProgramFinder>(
            *store, starter, [](int) { return false; },
            [](const std::string&) { return true; }); // no elevation question
        // The client gets its port from this callback, which returns the tap's port and not the
        // program's, so its calls are recorded on their way.
        client = std::make_unique<MainProgramClient>(
            [this] { return static_cast<std::int32_t>(tap->Port()); }, MainProgramCallBounds{10s, 10s});
        run = std::make_unique<RunControl>(
            state, *client, frame, [this] { return finder->FindOrLaunchMainProgram(state, true, false); });
    }

    void TearDown() override {
        // Run control goes first because it works through the client.
        run.reset();
        client.reset();
    }

    static std::string TracePath() { return test::ProcessTempDir() + "/trace.log"; }

    // A call straight to the program's port, as a second client would make it.
    std::optional<std::int32_t> Direct(bool version) {
        // A new proxy per call goes to rpcPort and not to the tap, so these calls do not appear in
        // tap->Requests() and cannot upset the order checks. An empty result means the call
        // failed, which is what the shutdown check expects once the program is gone.
        platform::rpc::RpcBindingOptions options;
        options.timeout = 3s;
        AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
        const AutomationCall call = version ? proxy.VersionOfODV2() : proxy.IsODV2ReadyToExecuteScenario();
        return call.Ok() ? std::optional<std::int32_t>(call.value) : std::nullopt;
    }

    // The test thread plays the tool's GUI thread: it acts on what the workers queue until the
    // run is idle again.
    void PumpUntilIdle() { ASSERT_TRUE(test::PumpRunUntilIdle(frame, *run, state)) << "the run did not end"; }

    bool ThreadsEnd() {
        // An idle run and ended threads are two separate conditions, so the tests wait for this
        // one as well before they read the results.
        return test::Eventually([&] { return !run->ThreadsAlive(); });
    }

    // Still answering after the run, then ended as the tool ends it: cleanly, nothing left behind.
    void ExpectHealthyThenCloseCleanly(test::MainProgramProcess& child) {
        EXPECT_EQ(Direct(true), std::optional<std::int32_t>(kExpectedMainProgramVersion));
        EXPECT_EQ(Direct(false), std::optional<std::int32_t>(kReady));
        const std::string trace = test::ReadFile(TracePath());
        // One entry for scenario mode going on and one for it going off. SetUp removed the old
        // trace, so both belong to this run.
        EXPECT_EQ(Count(trace, "From Automation:Out PrepareODV2ForExecution"), 2u);
        ASSERT_TRUE(test::SendMainRequest("CLOSE"));
        // Three signs show that the program is gone: exit code 0 within 20 seconds, no running
        // instance, and no answer on the RPC port.
        EXPECT_EQ(child.WaitExit(20s), std::optional<int>(0));
        EXPECT_FALSE(test::MainInstanceRunning());
        EXPECT_EQ(Direct(true), std::nullopt);
    }

    // The requests of one run: version, readiness and registration just before scenario mode
    // goes on, then the commands and keep-alives, and scenario mode off with `stopAll` last.
    // Returns the index of the opening PrepareODV2ForExecution.
    std::size_t ExpectRunCalls(const std::vector<TappedRequest>& requests, std::int32_t stopAll) {
        // Finds the two PrepareODV2ForExecution calls and checks the others by their position
        // around them. With these at 5 and 20, entries 2 to 4 must be version, readiness and
        // registration, 0 and 1 may be earlier checks, 6 to 19 must include a keep-alive, and
        // anything from 21 on must be a keep-alive.
        std::vector<std::size_t> prepares;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].opnum == kOpPrepareODV2ForExecution) {
                prepares.push_back(i);
            }
        }
        EXPECT_EQ(prepares.size(), 2u);
        // The guard also protects the index arithmetic: the indices are unsigned, so prepares[0] -
        // 3 would wrap around for an opening call at 0, 1 or 2. ASSERT macros need a void
        // function, so this one records a failure and returns 0 instead.
        if (prepares.size() != 2 || prepares[0] < 3) {
            ADD_FAILURE() << "unexpected call order";
            return 0;
        }
        const TappedRequest& begin = requests[prepares[0]];
        const TappedRequest& end = requests[prepares[1]];
        // The first argument turns scenario mode on (1) or off (0). The second is the stop-all
        // flag, 0 on opening and `stopAll` on closing.
        EXPECT_EQ(std::make_pair(begin.Argument(0), begin.Argument(1)), std::make_pair(1, 0));
        EXPECT_EQ(std::make_pair(end.Argument(0), end.Argument(1)), std::make_pair(0, stopAll));
        EXPECT_EQ(Opnums(requests, prepares[0] - 3, prepares[0]),
                  (std::vector<std::uint16_t>{kOpVersionOfODV2, kOpIsODV2ReadyToExecuteScenario,
                                              kOpRegisterAutomationWindow}));
        // Registration sends the window value set in SetUp with a 1. Unregistering sends the same
        // value with a 0.
        const TappedRequest& registration = requests[prepares[0] - 1];
        EXPECT_EQ(registration.Argument(0), ::getpid());
        EXPECT_EQ(registration.Argument(1), 1);
        // Only checks and polls before; a keep-alive already under way may pass the closing call.
        for (std::uint16_t op : Opnums(requests, 0, prepares[0] - 3)) {
            EXPECT_TRUE(op == kOpVersionOfODV2 || op == kOpIsODV2ReadyToExecuteScenario ||
                        op == kOpRegisterAutomationWindow)
                << op;
        }
        for (std::uint16_t op : Opnums(requests, prepares[1] + 1, requests.size())) {
            EXPECT_EQ(op, kOpPoolServer);
        }
        // At least one keep-alive must fall between the two calls, so a scenario checked this way
        // has to last long enough for one to be sent.
        const std::vector<std::uint16_t> during = Opnums(requests, prepares[0] + 1, prepares[1]);
        EXPECT_NE(std::find(during.begin(), during.end(), kOpPoolServer), during.end());
        return prepares[0];
    }

    // Declaration order matters: the finder refers to the starter and the store, and run control
    // to the state, the client and the frame. The users stand below what they use and are
    // therefore destroyed before it.
    int rpcPort = 0;
    ChildStarter starter;
    std::unique_ptr<test::WireTap> tap;
    QueuedFrame frame;
    test::RecordingPrompt prompt;
    ToolState state;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<MainProgramFinder> finder;
    std::unique_ptr<MainProgramClient> client;
    std::unique_ptr<RunControl> run;
};

// A SELECT INTERFACE line for connection #01 naming an address no interface of this machine
// carries (TEST-NET-1): the main program answers it with an error.
CommandRecord UnknownInterfaceLine(std::uint8_t part) {
    // The part decides which of the two command codes is used, and both fill the same
    // selectInterface arm. cnxFlags counts from zero, so flag 0 stands for connection #01.
    CommandRecord record =
        Record(part, part == kSenderPart ? kSenderSelectInterface : kReceiverSelectInterface);
    auto& arm = record.message.params.selectInterface;
    arm.cnxFlags[0] = 1;
    CopyText(arm.ipVersion, "IPv4");
    CopyText(arm.address, "192.0.2.77");
    return record;
}

// The count appears as the total in the result prefix: 2 gives "(Repeat - 01/02)" in the first
// pass.
CommandRecord RepeatLine(std::int32_t count) {
    CommandRecord record = Record(kSenderPart, kSenderRepeat);
    record.message.params.repeat.count = count;
    return record;
}

// Covers a program that has to be launched first and a command that fails in each part. The
// receiver has no wait before its error while the sender waits one second, and the sender is still
// expected to carry on to its own error.
TEST_F(AutomationRunE2e, StartsTheProgramRunsBothPartsAndStopsEachAtItsError) {
    // Positions in this list matter: the failing line has index 3, and the checks below use that
    // index both for senderFailed and to look up the record that was sent. The last argument of
    // WaitLine is the seconds.
    frame.sender = {Record(kSenderPart, kSenderCommentType, "one second, then a loop"),
                    test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 1), RepeatLine(2),
                    UnknownInterfaceLine(kSenderPart), Record(kSenderPart, kSenderEndRepeat)};
    frame.receiver = {Record(kReceiverPart, kReceiverCommentType, "receiver"),
                      UnknownInterfaceLine(kReceiverPart)};

    // The launch has already been requested when RunScenario returns, so it can be checked before
    // the queue is pumped.
    run->RunScenario();
    // The program was not running: the finder started it and the run waits until it is ready.
    ASSERT_EQ(starter.commands.size(), 1u);
    EXPECT_EQ(starter.commands[0],
              (std::vector<std::string>{std::filesystem::canonical(ONDARA_MAIN_PROGRAM_PATH).string(),
                                        "-FROMAUTOMATION"}));
    ASSERT_TRUE(starter.child && starter.child->Pid() > 0);
    PumpUntilIdle();
    ASSERT_TRUE(ThreadsEnd());
    // Still a single launch after the whole run: waiting for readiness must not start the program
    // again.
    EXPECT_EQ(starter.commands.size(), 1u);

    {
        std::lock_guard lock(frame.Mutex());
        // Comment records give no result line, and the end of the loop gives none because the
        // error comes before it.
        ExpectLines(
            frame.senderResults,
            {{"-- Starting scenario execution"},
             {"WAIT: Instruction executed"},
             {"(Repeat - 01/02) REPEAT: Instruction executed"},
             {"(Repeat - 01/02) SELECT INTERFACE FOR CONNECTION(S): Error: The Local IPv4 address you "
              "specified was not found",
              true},
             {"-- The scenario for the Sender Part is stopped", false, true}});
        ExpectLines(
            frame.receiverResults,
            {{"-- Starting scenario execution"},
             {"SELECT INTERFACE FOR CONNECTION(S): Error: The Local IPv4 address you specified was not found",
              true},
             {"-- The scenario for the Receiver Part is stopped", false, true}});
        // These are zero-based indices of the failed lines: fourth in the sender list, second in
        // the receiver list. A part without a failed line reports -1.
        EXPECT_EQ(frame.senderFailed, 3);
        EXPECT_EQ(frame.receiverFailed, 1);
        // The waiting state has passed by now, so it is looked up in the recorded history. The
        // last entry must be the edit state.
        EXPECT_NE(std::find(frame.senderStates.begin(), frame.senderStates.end(), kPartWaitingMainProgram),
                  frame.senderStates.end());
        EXPECT_EQ(frame.senderStates.back(), kPartEdit);
    }
    EXPECT_TRUE(run->Finished(true) && run->Finished(false));
    EXPECT_FALSE(client->Bound());
    EXPECT_EQ(state.mainProgramWindow.load(), starter.child->Pid());
    EXPECT_TRUE(prompt.Texts().empty());

    const std::vector<TappedRequest> requests = tap->Requests();
    // Both parts ended on their own, so the closing call carries 0 for stop-all.
    const std::size_t begin = ExpectRunCalls(requests, 0);
    // One command per part: the error ended the loop in its first pass.
    std::vector<TappedRequest> commands;
    for (std::size_t i = begin; i < requests.size(); ++i) {
        if (requests[i].opnum == kOpExecuteSenderCommand || requests[i].opnum == kOpExecuteReceiverCommand) {
            commands.push_back(requests[i]);
        }
    }
    ASSERT_EQ(commands.size(), 2u);
    // The two parts run side by side and their commands may arrive in either order, so the opnum,
    // not the position, picks the record to compare with.
    for (const TappedRequest& command : commands) {
        const CommandRecord& line =
            command.opnum == kOpExecuteSenderCommand ? frame.sender[3] : frame.receiver[1];
        platform::rpc::NdrReader reader(command.stub);
        CommandMessage sent;
        ASSERT_TRUE(ReadCommandMessage(reader, sent));
        // memcmp covers the whole message, unused fields and padding included, so the decoded copy
        // must match the record byte for byte.
        EXPECT_EQ(std::memcmp(&sent, &line.message, sizeof sent), 0);
    }

    // The tool going away unregisters its window.
    client->UnregisterToolWindow(state);
    // A fresh snapshot must be longer than the earlier one, which shows that its last entry was
    // recorded after that snapshot.
    const std::vector<TappedRequest> after = tap->Requests();
    ASSERT_GT(after.size(), requests.size());
    EXPECT_EQ(after.back().opnum, kOpRegisterAutomationWindow);
    EXPECT_EQ(std::make_pair(after.back().Argument(0), after.back().Argument(1)),
              std::make_pair(::getpid(), 0));

    ExpectHealthyThenCloseCleanly(*starter.child);
}

// Covers a program that is already running and a user stop while one part is waiting.
TEST_F(AutomationRunE2e, StopDuringAWaitLeavesScenarioModeWithStopAll) {
    test::MainProgramProcess child({"-FROMAUTOMATION"});
    ASSERT_GT(child.Pid(), 0);
    // Readiness is polled past the tap before the run starts, so the finder meets a program that
    // already answers.
    ASSERT_TRUE(test::Eventually([&] { return Direct(false) == std::optional<std::int32_t>(kReady); }, 30s));
    // This wait has to outlast the test: if it ran out by itself, the result would read
    // "Instruction executed" and not "Wait aborted".
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 1, 0, 0)};
    frame.receiver = {Record(kReceiverPart, kReceiverCommentType, "nothing to do")};

    run->RunScenario();
    EXPECT_TRUE(starter.commands.empty()); // found running
    // The run cannot become idle while the sender part waits, so the queue is pumped just until
    // the run has started.
    ASSERT_TRUE(test::PumpRunUntil(frame, *run, [&] { return state.State() == kRunRunning; }));
    // The receiver part has nothing to wait for and ends on its own; the sender part waits.
    ASSERT_TRUE(
        frame.WaitFor([&] { return frame.countdowns.load() > 0 && frame.receiverResults.size() == 2; }));
    // The keep-alive holds the link while the part waits.
    ASSERT_TRUE(test::Eventually([&] {
        const std::vector<TappedRequest> seen = tap->Requests();
        return std::any_of(seen.begin(), seen.end(),
                           [](const TappedRequest& r) { return r.opnum == kOpPoolServer; });
    }));
    // The stop comes only after a keep-alive was seen on the wire, because ExpectRunCalls demands
    // one between the opening and closing calls.
    run->StopScenario();
    PumpUntilIdle();
    ASSERT_TRUE(ThreadsEnd());

    {
        std::lock_guard lock(frame.Mutex());
        ExpectLines(frame.senderResults, {{"-- Starting scenario execution"},
                                          {"WAIT: Wait aborted", true},
                                          {"-- The scenario for the Sender Part is stopped", false, true}});
        ExpectLines(frame.receiverResults,
                    {{"-- Starting scenario execution"},
                     {"-- The scenario for the Receiver Part is stopped", false, true}});
        // An aborted wait is shown as an error line but does not count as a failed instruction, so
        // the index stays -1.
        EXPECT_EQ(frame.senderFailed, -1);
    }
    EXPECT_FALSE(client->Bound());
    EXPECT_EQ(state.mainProgramWindow.load(), child.Pid());
    EXPECT_TRUE(prompt.Texts().empty());

    const std::vector<TappedRequest> requests = tap->Requests();
    // A user stop makes the closing call carry 1 for stop-all, unlike a run that ends by itself.
    ExpectRunCalls(requests, 1);
    // Waits and comments are handled on the tool's side, so no execute command may reach the
    // program here.
    for (const TappedRequest& request : requests) {
        EXPECT_NE(request.opnum, kOpExecuteSenderCommand);
        EXPECT_NE(request.opnum, kOpExecuteReceiverCommand);
    }

    ExpectHealthyThenCloseCleanly(child);
}

// Connections to the program's RPC port that stay open and never complete a call: some send
// nothing, some half a header, some a bind and then part of a request.
class IdleConnections final {
public:
    // i % 3 chooses the behaviour: 0 sends nothing, 1 sends five bytes, 2 sends all ten bytes of
    // the table. A count of 100 gives 34, 33 and 33 connections.
    IdleConnections(int port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A connection that fails is closed and left out, so Count() can be lower than the
            // number asked for. The test therefore asserts the count before it goes on.
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                continue;
            }
            static const std::uint8_t header[] = {5, 0, 11, 3, 16, 0, 0, 0, 72, 0};
            if (i % 3 == 1) {
                ::send(fd, header, 5, MSG_NOSIGNAL);
            } else if (i % 3 == 2) {
                ::send(fd, header, sizeof header, MSG_NOSIGNAL);
            }
            m_fds.push_back(fd);
        }
    }
    ~IdleConnections() {
        // The sockets belong to this object and stay open for as long as it lives.
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    std::size_t Count() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

CommandRecord SetEchoerLine(int port) {
    CommandRecord record = test::SetCnxLine({1});
    auto& arm = record.message.params.setCnx;
    CopyText(arm.peer, "ANY_ADDRESS");
    arm.port = port;
    // Four bytes take in the terminating NUL after the three letters. The field is reached by its
    // offset within the arm.
    std::memcpy(reinterpret_cast<char*>(&arm) + offsetof(SetCnxParams, protocol), "UDP", 4);
    arm.mode = 2; // Echoer
    return record;
}

// `cnx` counts from one, as the result texts do: 2 appears there as "#02". The host text is taken
// as given, so a test can pass one that the program will refuse.
CommandRecord StartToLine(int cnx, const char* host, int port) {
    CommandRecord record = test::StartLine({cnx});
    auto& arm = record.message.params.startCnx;
    CopyText(arm.host, host);
    arm.port = port;
    std::memcpy(reinterpret_cast<char*>(&arm) + offsetof(StartCnxParams, protocol), "UDP", 4);
    arm.packetSize = 200;
    arm.interPacketDelay = 10;
    return record;
}

// Covers commands that the program itself carries out, ending in success or a warning, while
// unfinished connections sit on the same RPC port.
TEST_F(AutomationRunE2e, ScenarioOfRemoteCommandsRunsToItsEndBesideIdleConnections) {
    // Receiver rows disabled but the one the scenario sets; the program starts with this context.
    const int udpPort = test::FreePort();
    test::TempDir dir;
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->fileTransferPort = test::FreePort();
    for (CnxParameters& r : image->ReceiverCnx) {
        r.receiverMode = kReceiverDisable;
    }
    // The file must be written before the program starts, since its path goes on the command line.
    ASSERT_TRUE(SaveContextFile(dir.file("start.ctx"), *image));
    test::MainProgramProcess child({"-CONTEXT:" + dir.file("start.ctx"), "-FROMAUTOMATION"});
    ASSERT_GT(child.Pid(), 0);
    ASSERT_TRUE(test::Eventually([&] { return Direct(false) == std::optional<std::int32_t>(kReady); }, 30s));

    // A local user holds 100 connections to the RPC port that never finish a call.
    IdleConnections idle(rpcPort, 100);
    ASSERT_EQ(idle.Count(), 100u);

    // Flag 0 is connection #01, the only one that gets started, as #02 is refused for its address.
    // STOP ALL therefore finds nothing left to stop and answers with a warning.
    CommandRecord stopOne = Record(kSenderPart, kSenderStopCnx);
    stopOne.message.params.stopCnx.cnxFlags[0] = 1;
    // Only the waits line the two parts up. The sender holds back 2 seconds so the receiver can
    // set and start its row, lets connection #01 run for 1 second, and is through after about 3,
    // before the receiver stops at about 5.
    frame.sender = {test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 2),
                    StartToLine(1, "127.0.0.1", udpPort),
                    StartToLine(2, "NO_ADDRESS", udpPort),
                    test::WaitLine(kSenderPart, kWaitDuration, 0, 0, 0, 0, 0, 1),
                    stopOne,
                    Record(kSenderPart, kSenderStopAll)};
    // The second STOP RECEIVER meets a receiver that is already stopped and must give a warning,
    // not an error.
    frame.receiver = {SetEchoerLine(udpPort), Record(kReceiverPart, kReceiverStart),
                      test::WaitLine(kReceiverPart, kWaitDuration, 0, 0, 0, 0, 0, 5),
                      Record(kReceiverPart, kReceiverStop), Record(kReceiverPart, kReceiverStop)};

    run->RunScenario();
    PumpUntilIdle();
    ASSERT_TRUE(ThreadsEnd());
    {
        std::lock_guard lock(frame.Mutex());
        ExpectLines(
            frame.senderResults,
            {{"-- Starting scenario execution"},
             {"WAIT: Instruction executed"},
             {"SET AND START CONNECTION(S): Command successful"},
             {"SET AND START CONNECTION(S): Warning: Connection(s) #02: invalid IP Address", false, true},
             {"WAIT: Instruction executed"},
             {"STOP CONNECTION(S): Command successful"},
             {"STOP ALL CONNECTIONS: Warning: Connections are already stopped", false, true},
             {"-- The scenario for the Sender Part is stopped", false, true}});
        ExpectLines(frame.receiverResults,
                    {{"-- Starting scenario execution"},
                     {"SET CONNECTION(S): Command successful"},
                     {"START RECEIVER: Command successful"},
                     {"WAIT: Instruction executed"},
                     {"STOP RECEIVER: Command successful"},
                     {"STOP RECEIVER: Warning: The receiver is already stopped.", false, true},
                     {"-- The scenario for the Receiver Part is stopped", false, true}});
        // Warnings are not failures: both parts run past them to their last line and report -1.
        EXPECT_EQ(frame.senderFailed, -1);
        EXPECT_EQ(frame.receiverFailed, -1);
    }
    EXPECT_TRUE(prompt.Texts().empty());
    ExpectHealthyThenCloseCleanly(child);
}

} // namespace
} // namespace ondara
