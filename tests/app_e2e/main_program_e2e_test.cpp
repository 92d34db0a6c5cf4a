#include "automation_interface/automation_proxy.h"
#include "common/process_find.h"
#include "common/program_names.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/remote/file_transfer_messages.h"
#include "platform/instance_socket.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::MainProgramProcess;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

class MainProgramE2e : public ::testing::Test {
protected:
    // Another program on the machine may hold the default file-serving and receiver ports: as root
    // the test and its programs get a network of their own; the program also opens a context with
    // free ports at start.
    void SetUp() override {
        privateNetwork = test::EnterPrivateNetwork().empty();
        rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        startContext = test::WriteFreePortsContext();
        ASSERT_FALSE(startContext.path.empty());
        WriteSettings();
    }

    void WriteSettings(const std::string& extraLines = "") {
        test::WriteMainSettings(rpcPort, 0x10003, extraLines, startContext.path);
    }

    // Starts the first instance and waits for its marker and its RPC server.
    std::unique_ptr<MainProgramProcess> StartFirst(const std::vector<std::string>& args = {}) {
        auto p = std::make_unique<MainProgramProcess>(args);
        EXPECT_GT(p->Pid(), 0);
        EXPECT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !p->Running(); }));
        EXPECT_TRUE(p->Running());
        return p;
    }

    std::int32_t Version() {
        platform::rpc::RpcBindingOptions options;
        options.timeout = 3s;
        AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
        const AutomationCall call = proxy.VersionOfODV2();
        return call.Ok() ? call.value : -1;
    }

    // Closes the program as the automation tool does and checks that it ends cleanly: a thread
    // left running at exit would end the process abnormally, a socket left open would still answer.
    void CloseAndExpectCleanEnd(MainProgramProcess& p) {
        ASSERT_TRUE(test::SendMainRequest("CLOSE"));
        ExpectCleanEnd(p);
    }

    void ExpectCleanEnd(MainProgramProcess& p) {
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
        EXPECT_FALSE(Listening(startContext.fileTransferPort));
        if (privateNetwork) {
            EXPECT_FALSE(Listening(kDefaultFileTransferPort));
        }
        EXPECT_FALSE(test::MainInstanceRunning());
        EXPECT_FALSE(std::filesystem::exists(platform::InstanceSocket::PathFor(kMainProgramInstanceName)));
        EXPECT_EQ(Version(), -1); // the RPC port is closed again
    }

    static bool Listening(int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    int rpcPort = 0;
    test::FreePortsContext startContext;
    bool privateNetwork = false;
};

TEST_F(MainProgramE2e, StartsAnswersRpcAndEndsCleanly) {
    auto p = StartFirst();
    EXPECT_TRUE(test::Eventually([&] { return Version() == 0x20700000; }));
    CloseAndExpectCleanEnd(*p);
    const std::string profile =
        test::ReadFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane/OndaraV2Darivovi.ini");
    EXPECT_NE(profile.find(std::string("ODV2Path=") + ONDARA_MAIN_PROGRAM_PATH), std::string::npos);
    EXPECT_NE(profile.find("[LastSession]"), std::string::npos);
}

TEST_F(MainProgramE2e, TerminationSignalShutsDownInOrder) {
    auto p = StartFirst({"-R"});
    EXPECT_TRUE(test::Eventually([&] { return Version() == 0x20700000; }));
    ASSERT_EQ(::kill(p->Pid(), SIGTERM), 0);
    ExpectCleanEnd(*p);
}

TEST_F(MainProgramE2e, SecondInstanceIsRefusedAndFirstGoesOn) {
    auto p = StartFirst();
    EXPECT_EQ(test::RunMainProgram({"-R"}), std::optional<int>(1));
    EXPECT_EQ(test::RunMainProgram({}), std::optional<int>(1));
    EXPECT_TRUE(p->Running());
    EXPECT_TRUE(test::Eventually([&] { return Version() == 0x20700000; }));
    CloseAndExpectCleanEnd(*p);
}

TEST_F(MainProgramE2e, TwoStartsAtTheSameMomentLeaveOneInstance) {
    MainProgramProcess a({"-FROMAUTOMATION"});
    MainProgramProcess b({"-FROMAUTOMATION"});
    ASSERT_TRUE(test::Eventually([&] { return !a.Running() || !b.Running(); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_NE(a.Running(), b.Running());
    MainProgramProcess& loser = a.Running() ? b : a;
    EXPECT_EQ(loser.WaitExit(1s), std::optional<int>(1));
    CloseAndExpectCleanEnd(a.Running() ? a : b);
}

TEST_F(MainProgramE2e, StaleMarkerIsReplaced) {
    const std::string path = platform::InstanceSocket::PathFor(kMainProgramInstanceName);
    {
        // A socket file nobody listens on, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    auto p = StartFirst();
    CloseAndExpectCleanEnd(*p);
}

TEST_F(MainProgramE2e, UnreadableStartContextIsReportedQuietly) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.ctx");
    auto p = StartFirst({"-CONTEXT:" + missing, "-R"});
    EXPECT_TRUE(test::Eventually([&] { return Version() == 0x20700000; }));
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    EXPECT_TRUE(test::Eventually([&] {
        return ReadIfExists(trace).find("Ondara V2 can't read the file [" + missing + "]") !=
               std::string::npos;
    }));
    EXPECT_TRUE(p->Running());
    CloseAndExpectCleanEnd(*p);
}

TEST_F(MainProgramE2e, MultipleInstanceModeRunsWithoutRpcAndStillRefusesASecond) {
    WriteSettings("EnableMultipleInstance=1\n");
    auto p = StartFirst({"-FROMAUTOMATION"});
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    EXPECT_TRUE(test::Eventually([&] {
        return ReadIfExists(trace).find("unavailable with the Multiple-Instance working mode") !=
               std::string::npos;
    }));
    EXPECT_EQ(Version(), -1);
    EXPECT_EQ(test::RunMainProgram({"-R"}), std::optional<int>(1));
    CloseAndExpectCleanEnd(*p);
}

TEST_F(MainProgramE2e, StopWithoutInstanceEndsQuietly) {
    EXPECT_EQ(test::RunMainProgram({"-STOP"}), std::optional<int>(0));
    EXPECT_EQ(test::RunMainProgram({"-UNLOAD"}), std::optional<int>(0));
    EXPECT_FALSE(test::MainInstanceRunning());
}

// Started with standard streams closed, the main program and the Automation Tool open /dev/null on
// them before anything else: no descriptor they open later (an event queue, a socket, a file) takes
// such a number and gets what Qt or the program writes to stderr.
TEST_F(MainProgramE2e, ClosedStandardStreamsAreDevNullFromTheStart) {
    struct Case {
        const char* what;
        const char* program;
        const char* marker;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {"the main program without stdin", ONDARA_MAIN_PROGRAM_PATH, kMainProgramInstanceName, {0}},
        {"the main program without stderr", ONDARA_MAIN_PROGRAM_PATH, kMainProgramInstanceName, {2}},
        {"the main program without any", ONDARA_MAIN_PROGRAM_PATH, kMainProgramInstanceName, {0, 1, 2}},
        {"the tool without stdout", ONDARA_AUTOMATION_PATH, kAutomationInstanceName, {1}},
        {"the tool without any", ONDARA_AUTOMATION_PATH, kAutomationInstanceName, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainProgramProcess p({}, c.program, std::nullopt, c.closed);
        ASSERT_GT(p.Pid(), 0);
        ASSERT_TRUE(
            test::Eventually([&] { return platform::InstanceSocket::IsRunning(c.marker) || !p.Running(); }));
        ASSERT_TRUE(p.Running());
        const std::vector<std::string> streams = test::StandardStreamsOf(p.Pid());
        for (const int fd : c.closed) {
            EXPECT_EQ(streams[static_cast<std::size_t>(fd)], "/dev/null") << "descriptor " << fd;
        }
        ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
        EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
    }
}

// -UNLOAD ends the programs of its own instance space, those started with the same runtime folder;
// a program of the same user started with another one (another session, another test) runs on.
TEST_F(MainProgramE2e, UnloadKillsTheInstanceOfItsRuntimeFolderOnly) {
    auto p = StartFirst();
    // The other session: its own runtime folder, profile and ports. A context switch keeps it
    // quiet about the default port that the first one may still hold.
    test::TempDir other;
    std::filesystem::create_directories(other.file("run"));
    std::filesystem::permissions(other.file("run"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const std::string otherContext = other.file("quiet.ctx");
    ASSERT_TRUE(SaveContextFile(otherContext, *test::QuietContext()));
    auto inOtherSession = [&](const std::function<void()>& body) {
        const test::ScopedEnv runtime("XDG_RUNTIME_DIR", other.file("run"));
        const test::ScopedEnv config("XDG_CONFIG_HOME", other.file("config"));
        body();
    };
    std::unique_ptr<MainProgramProcess> elsewhere;
    inOtherSession([&] {
        test::WriteMainSettings(test::FreePort());
        elsewhere =
            std::make_unique<MainProgramProcess>(std::vector<std::string>{"-CONTEXT:" + otherContext});
        EXPECT_TRUE(test::Eventually([&] { return test::MainInstanceRunning() || !elsewhere->Running(); }));
    });
    ASSERT_TRUE(elsewhere->Running());
    EXPECT_EQ(PidsOf(FindTasks(kMainProgramExecutable)), std::vector<pid_t>{p->Pid()});

    EXPECT_EQ(test::RunMainProgram({"-UNLOAD"}), std::optional<int>(0));
    EXPECT_TRUE(p->WaitExit(10s).has_value());
    EXPECT_TRUE(elsewhere->Running());
    inOtherSession([&] {
        EXPECT_TRUE(test::MainInstanceRunning());
        EXPECT_EQ(PidsOf(FindTasks(kMainProgramExecutable)), std::vector<pid_t>{elsewhere->Pid()});
        EXPECT_EQ(test::RunMainProgram({"-UNLOAD"}), std::optional<int>(0));
    });
    EXPECT_TRUE(elsewhere->WaitExit(10s).has_value());
}

// A download request to the program's file serving, answered with the file's size and bytes.
std::string DownloadFromProgram(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        FileTransferRequest request{};
        request.command = kFileTransferGetFile;
        CopyText(request.path, path);
        if (::send(fd, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request)) {
            char buffer[4096];
            pollfd pfd{fd, POLLIN, 0};
            while (::poll(&pfd, 1, 5000) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                received.append(buffer, static_cast<std::size_t>(n));
                if (received.size() >= sizeof(FileTransferAnswer)) {
                    FileTransferAnswer answer{};
                    std::memcpy(&answer, received.data(), sizeof answer);
                    if (received.size() >= sizeof answer + answer.size) {
                        const FileTransferAck ack{kFileTransferAckNegative};
                        ::send(fd, &ack, sizeof ack, MSG_NOSIGNAL);
                        break;
                    }
                }
            }
        }
    }
    ::close(fd);
    return received;
}

TEST_F(MainProgramE2e, FileServingAnswersARequest) {
    // Served: the program's own folder under the public folder; refused: any other file.
    const std::string own = std::string(std::getenv("HOME")) + "/Public/Corvane/Ondara V2/Ondara V2 Files";
    std::filesystem::create_directories(own);
    test::WriteFile(own + "/served.txt", "served by the first instance");
    test::TempDir dir;
    test::WriteFile(dir.file("private.txt"), "not for other instances");
    auto p = StartFirst();
    std::string answer;
    // Serving follows the port of the start context.
    EXPECT_TRUE(test::Eventually([&] {
        answer = DownloadFromProgram(startContext.fileTransferPort, own + "/served.txt");
        return answer.size() >= sizeof(FileTransferAnswer);
    }));
    ASSERT_GE(answer.size(), sizeof(FileTransferAnswer));
    FileTransferAnswer head{};
    std::memcpy(&head, answer.data(), sizeof head);
    EXPECT_EQ(head.command, kFileTransferAnswerCommand);
    EXPECT_EQ(head.result, kFileTransferOpened);
    EXPECT_EQ(answer.substr(sizeof head), "served by the first instance");
    for (const std::string& path : {dir.file("private.txt"), std::string("/etc/passwd")}) {
        answer = DownloadFromProgram(startContext.fileTransferPort, path);
        ASSERT_EQ(answer.size(), sizeof(FileTransferAnswer)) << path;
        std::memcpy(&head, answer.data(), sizeof head);
        EXPECT_EQ(head.result, kFileTransferCannotOpen) << path;
    }
    CloseAndExpectCleanEnd(*p);
}

void EnableExport(ExportParameters& e, std::uint8_t part, const std::string& file) {
    e.defined = 1;
    e.enabled = 1;
    e.anyConnection = 1;
    e.anyStatistic = 1;
    e.part = part;
    CopyText(e.fileName, file);
    e.connections[0] = 1;
    for (std::uint8_t& s : e.statistics) {
        s = 1;
    }
    e.maxSizeMB = 100;
}

// Receiver row 1 a UDP Echoer, sender row 1 sending to it; both parts exported.
struct TrafficContext {
    std::string context;
    std::string senderExport;
    std::string receiverExport;
};

TrafficContext WriteTrafficContext(const test::TempDir& dir, bool automatic) {
    const int port = test::FreePort();
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->fileTransferPort = test::FreePort();
    // The other receiver rows take part too (a TCP listener): on the test's port, not the default.
    for (CnxParameters& row : image->ReceiverCnx)
        row.port = port;
    image->refreshPeriod = 1;
    image->unitaryMode = automatic ? 0 : 1;

    CnxParameters& rx = image->ReceiverCnx[0];
    test::LoopbackUdpRow(rx, true, port);
    rx.receiverMode = kReceiverEchoer;

    CnxParameters& tx = image->SenderCnx[0];
    test::LoopbackUdpRow(tx, false, port);
    tx.generator.generatorType = 1;
    tx.generator.packetCount = 1000000;
    tx.generator.sizeMode = 0;
    tx.generator.sizeFixed = 200;
    tx.generator.delayMode = 0;
    tx.generator.delayFixed = 5;
    tx.generator.rttHeader = 1;

    TrafficContext out{dir.file("traffic.ctx"), dir.file("sender.txt"), dir.file("receiver.txt")};
    EnableExport(image->SenderExportParameters, 0, out.senderExport);
    EnableExport(image->ReceiverExportParameters, 1, out.receiverExport);
    EXPECT_TRUE(SaveContextFile(out.context, *image));
    return out;
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A running instance that does not take the stop request (stopped by SIGSTOP: it reads nothing) is
// no success: -STOP says why, on stderr and in the trace the settings name, and ends with 1 within
// the request's bound. Continued, the instance drops the request whose asker gave up, says so, and
// its traffic goes on. -UNLOAD still ends a stopped instance.
TEST_F(MainProgramE2e, StopOfAStoppedInstanceSaysWhyAndIsNeverCarriedOut) {
    test::TempDir dir;
    const TrafficContext files = WriteTrafficContext(dir, false);
    auto p = StartFirst({"-CONTEXT:" + files.context, "-R", "-S01"});
    auto periodicRows = [&] { return CountOf(ReadIfExists(files.senderExport), "Connection #01 (UDP)\t"); };
    ASSERT_TRUE(test::Eventually([&] { return periodicRows() >= 1; }, 30s))
        << ReadIfExists(files.senderExport);
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    const std::size_t traceBefore = ReadIfExists(trace).size();
    ASSERT_EQ(::kill(p->Pid(), SIGSTOP), 0);
    const std::string errors = test::ProcessTempDir() + "/stop-errors";
    pid_t asker = -1;
    std::optional<int> status;
    {
        const test::StderrInto into(errors);
        MainProgramProcess stop({"-STOP"});
        asker = stop.Pid();
        status = stop.WaitExit(20s);
    }
    EXPECT_EQ(status, std::optional<int>(1));
    const std::string reason = "the stop request was not taken: its holder did not answer within 2 s";
    EXPECT_NE(ReadIfExists(errors).find("OndaraV2: " + reason + "\n"), std::string::npos)
        << ReadIfExists(errors);
    EXPECT_NE(
        ReadIfExists(trace).find(
            "Ondr:The stop request was not taken: its holder did not answer within 2 s\r\n", traceBefore),
        std::string::npos)
        << ReadIfExists(trace);

    ASSERT_EQ(::kill(p->Pid(), SIGCONT), 0);
    const std::string dropped =
        "Ondr:Request STOP from process " + std::to_string(asker) + " dropped: its asker had gone\r\n";
    EXPECT_TRUE(test::Eventually([&] {
        return ReadIfExists(trace).find(dropped, traceBefore) != std::string::npos;
    })) << ReadIfExists(trace);
    // Its traffic goes on: more periodic rows, no END row, and its marker still answers.
    const std::size_t rowsAtDrop = periodicRows();
    EXPECT_TRUE(test::Eventually([&] { return periodicRows() >= rowsAtDrop + 2; }, 30s))
        << ReadIfExists(files.senderExport);
    EXPECT_EQ(ReadIfExists(files.senderExport).find("Connection #01 (UDP) END"), std::string::npos);
    EXPECT_TRUE(p->Running());
    EXPECT_TRUE(test::MainInstanceRunning());

    ASSERT_EQ(::kill(p->Pid(), SIGSTOP), 0);
    EXPECT_EQ(test::RunMainProgram({"-UNLOAD"}), std::optional<int>(0));
    EXPECT_EQ(p->WaitExit(20s), std::optional<int>(128 + SIGKILL));
}

TEST_F(MainProgramE2e, ContextSwitchesExchangeTrafficAndWriteBothExports) {
    test::TempDir dir;
    const TrafficContext files = WriteTrafficContext(dir, false);
    const std::string& context = files.context;
    const std::string& senderExport = files.senderExport;
    const std::string& receiverExport = files.receiverExport;
    auto p = StartFirst({"-CONTEXT:" + context, "-R", "-S01"});
    auto periodicRows = [](const std::string& path) {
        return CountOf(ReadIfExists(path), "Connection #01 (UDP)\t");
    };
    EXPECT_TRUE(test::Eventually(
        [&] { return periodicRows(senderExport) >= 2 && periodicRows(receiverExport) >= 2; }, 30s))
        << "sender:\n"
        << ReadIfExists(senderExport) << "\nreceiver:\n"
        << ReadIfExists(receiverExport);
    EXPECT_NE(test::ReadFile(senderExport).find("Connection #01 (UDP) START"), std::string::npos);
    EXPECT_NE(test::ReadFile(receiverExport).find("Connection #01 (UDP) START"), std::string::npos);

    // -STOP from a second start: the traffic stops, the program goes on.
    EXPECT_EQ(test::RunMainProgram({"-STOP"}), std::optional<int>(0));
    EXPECT_TRUE(test::Eventually([&] {
        const std::string text = test::ReadFile(senderExport);
        return text.find("Connection #01 (UDP) END") != std::string::npos;
    }));
    EXPECT_TRUE(p->Running());
    CloseAndExpectCleanEnd(*p);
    const std::string profile =
        test::ReadFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Corvane/OndaraV2Darivovi.ini");
    EXPECT_NE(profile.find(context), std::string::npos); // the context in use, for the next start
}

TEST_F(MainProgramE2e, AutomaticSwitchStartsTheSchedulerAndStopEndsIt) {
    test::TempDir dir;
    const TrafficContext files = WriteTrafficContext(dir, true);
    auto p = StartFirst({"-CONTEXT:" + files.context, "-R", "-SAUTOMATIC"});
    // The scheduler starts connection 1 again and again (short law gaps, small law volumes).
    EXPECT_TRUE(test::Eventually(
        [&] { return CountOf(ReadIfExists(files.senderExport), "Connection #01 (UDP) START") >= 2; }, 30s))
        << ReadIfExists(files.senderExport);
    EXPECT_EQ(test::RunMainProgram({"-STOP"}), std::optional<int>(0));
    platform::rpc::RpcBindingOptions options;
    options.timeout = 3s;
    AutomationProxy proxy("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
    // Ready again once nothing runs: no connection active, the receiver stopped.
    EXPECT_TRUE(test::Eventually([&] {
        const AutomationCall call = proxy.IsODV2ReadyToExecuteScenario();
        return call.Ok() && call.value == 0;
    }));
    EXPECT_TRUE(p->Running());
    CloseAndExpectCleanEnd(*p);
}

} // namespace
} // namespace ondara
