// A running OndaraV2 driven over the real automation wire: the project's own proxy and
// python3-impacket as a standard DCE/RPC client set a receiver row to UDP Echoer, start
// receiving, set and start a sender row to it, and stop everything, with every result's
// severity and text as Automation shows them.

#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/remote_e2e/listening_ports.h"
#include "tests/rpc_net/impacket_runner.h"
#include "tests/support/export_rows.h"
#include "tests/support/quiet_context.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

struct Answer {
    std::int32_t code = -100;
    std::string severity;
    std::string text;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.code << " \"" << a.severity << "\" \"" << a.text << "\"";
}

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

// The values of the column titled `title` in the rows of connection #01 of an export file.
std::vector<std::string> ColumnOfRows(const std::string& file, const std::string& title) {
    std::vector<std::string> values;
    std::istringstream lines(file);
    std::string line;
    int column = -1;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> fields = test::TabFields(line);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == title) {
                column = static_cast<int>(i);
            }
        }
        if (column >= 0 && line.find("Connection #01 (UDP)\t") != std::string::npos &&
            static_cast<int>(fields.size()) > column) {
            values.push_back(fields[static_cast<std::size_t>(column)]);
        }
    }
    return values;
}

// The START and END rows of connection `cnx` of an export file, in order: the event and the value
// of the column titled `title` (its session's title line names the columns).
std::vector<std::pair<std::string, std::string>> EventValues(const std::string& file, int cnx,
                                                             const std::string& title) {
    std::vector<std::pair<std::string, std::string>> values;
    int column = -1;
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> fields = test::TabFields(line);
        if (line.rfind("Connection #i", 0) == 0) {
            column = -1;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                column = fields[i] == title ? static_cast<int>(i) : column;
            }
            continue;
        }
        for (const test::ExportRow& row : test::ExportRows(line)) {
            if (row.cnx == cnx && (row.event == "START" || row.event == "END")) {
                values.emplace_back(row.event, column >= 0 && static_cast<int>(fields.size()) > column
                                                   ? fields[static_cast<std::size_t>(column)]
                                                   : std::string());
            }
        }
    }
    return values;
}

int CountEvents(const std::vector<std::pair<std::string, std::string>>& values, const std::string& event) {
    return static_cast<int>(
        std::count_if(values.begin(), values.end(), [&](const auto& v) { return v.first == event; }));
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

class RemoteCommandsE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // As root the programs get a host name of their own: a test aiming at the host name's
        // tunable never reaches the machine's.
        if (::geteuid() == 0) {
            ASSERT_EQ(::unshare(CLONE_NEWUTS), 0);
        }
        rpcPort = test::FreePort();
        udpPort = test::FreePort();
        servingPort = test::FreePort();
        test::WriteMainSettings(rpcPort, 0x10003);
        // The receiver rows all disabled, one sender row with an RTT header; the file-transfer
        // port of this test.
        auto image = std::make_unique<ContextImage>();
        FillDefaultContext(*image, 0);
        image->refreshPeriod = 1;
        image->fileTransferPort = servingPort;
        for (CnxParameters& r : image->ReceiverCnx) {
            r.receiverMode = kReceiverDisable;
        }
        image->SenderCnx[0].generator.rttHeader = 1;
        context = dir.file("scenario.ctx");
        ASSERT_TRUE(SaveContextFile(context, *image));
        program = std::make_unique<test::MainProgramProcess>(
            std::vector<std::string>{"-CONTEXT:" + context, "-FROMAUTOMATION"});
        ASSERT_GT(program->Pid(), 0);
        platform::rpc::RpcBindingOptions options;
        options.timeout = 30s;
        proxy = std::make_unique<AutomationProxy>("127.0.0.1", static_cast<std::uint16_t>(rpcPort), options);
        ASSERT_TRUE(test::Eventually(
            [&] {
                const AutomationCall call = proxy->IsODV2ReadyToExecuteScenario();
                return call.Ok() && call.value == kReady;
            },
            30s));
        ASSERT_EQ(proxy->PrepareODV2ForExecution(1, 0).value, 0);
    }

    void TearDown() override {
        if (program && program->Running()) {
            proxy->PrepareODV2ForExecution(0, 1);
            test::SendMainRequest("CLOSE");
            EXPECT_EQ(program->WaitExit(30s), std::optional<int>(0));
        }
    }

    Answer Run(bool senderPart, const CommandMessage& message) {
        CommandResult result{};
        const AutomationCall call = senderPart ? proxy->ExecuteSenderCommand(message, result)
                                               : proxy->ExecuteReceiverCommand(message, result);
        if (!call.Ok()) {
            return {};
        }
        return {call.value, TextString(result.severity), TextString(result.text)};
    }

    static CommandMessage Message(std::int32_t code) {
        CommandMessage m{};
        m.code = code;
        return m;
    }
    static CommandMessage StartMessage(int cnx, const char* host, const char* protocol) {
        CommandMessage m = Message(kSenderSetAndStart);
        auto& p = m.params.startCnx;
        p.cnxFlags[cnx - 1] = 1;
        CopyText(p.host, host);
        std::memcpy(reinterpret_cast<char*>(&p) + offsetof(StartCnxParams, protocol), protocol,
                    std::strlen(protocol) + 1);
        p.interPacketDelay = -1;
        p.dscp = -1;
        return m;
    }
    // Receiver #01 in `mode`, UDP on the test's port from any address.
    CommandMessage UdpReceiverMessage(std::int32_t mode) const {
        CommandMessage m = Message(kReceiverSetCnx);
        auto& s = m.params.setCnx;
        s.cnxFlags[0] = 1;
        CopyText(s.peer, "ANY_ADDRESS");
        s.port = udpPort;
        std::memcpy(reinterpret_cast<char*>(&s) + offsetof(SetCnxParams, protocol), "UDP", 4);
        s.mode = mode;
        s.interPacketDelay = -1;
        return m;
    }
    static CommandMessage RegisterMessage(std::int32_t code, const std::string& file) {
        CommandMessage m = Message(code);
        auto& r = m.params.registerStatistics;
        r.cnxFlags[0] = 1;
        for (std::int32_t& s : r.statisticFlags) {
            s = 1;
        }
        CopyText(r.file, file);
        r.maxSizeMB = 100;
        return m;
    }

    // The message as it travels (code, then the arm), in hexadecimal for the script.
    static std::string Hex(const CommandMessage& message, std::size_t armSize) {
        static const char digits[] = "0123456789abcdef";
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
        std::string out;
        for (std::size_t i = 0; i < 4 + armSize; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        return out;
    }

    test::TempDir dir;
    std::string context;
    int rpcPort = 0;
    int udpPort = 0;
    int servingPort = 0;
    std::unique_ptr<test::MainProgramProcess> program;
    std::unique_ptr<AutomationProxy> proxy;
};

constexpr const char* kImpacketScript = R"PY(
import struct, sys
from impacket.dcerpc.v5 import transport
from impacket.uuid import uuidtup_to_bin

host, port = sys.argv[1], int(sys.argv[2])
dce = transport.TCPTransport(host, port).get_dce_rpc()
dce.connect()
dce.bind(uuidtup_to_bin(('faf75407-b78b-4acc-9f37-8a271a9b790e', '1.0')))
for arg in sys.argv[3:]:
    opnum, stub = arg.split(':')
    dce.call(int(opnum), bytes.fromhex(stub))
    answer = dce.recv()
    severity = answer[:answer.index(b'\0')].decode()
    text = answer[3:answer.index(b'\0', 3)].decode()
    print('%d|%s|%s' % (struct.unpack('<i', answer[516:520])[0], severity, text))
sys.stdout.flush()
)PY";

TEST_F(RemoteCommandsE2e, CommandsOfBothPartsDriveTrafficAndExports) {
    const std::string senderExport = dir.file("sender.txt");
    const std::string receiverExport = dir.file("receiver.txt");
    const Answer ok{0, "0", ""};

    // Receiver #01: a UDP Echoer on a free port, exported.
    const CommandMessage setCnx = UdpReceiverMessage(kReceiverEchoer);
    if (test::ImpacketAvailable()) {
        // A standard client for one command of each part: this SET CONNECTION(S) and a start that
        // names no address.
        const std::string output = test::RunImpacket(
            kImpacketScript, "127.0.0.1 " + std::to_string(rpcPort) +
                                 " 1:" + Hex(setCnx, sizeof(SetCnxParams)) +
                                 " 0:" + Hex(StartMessage(2, "NO_ADDRESS", "UDP"), sizeof(StartCnxParams)));
        EXPECT_EQ(output, "0|0|\n20|1|Warning: Connection(s) #02: invalid IP Address\n");
    } else {
        EXPECT_EQ(Run(false, setCnx), ok);
    }
    EXPECT_EQ(Run(false, RegisterMessage(kReceiverRegisterStatistics, receiverExport)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverEnableExport)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStart)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStart)),
              (Answer{22, "1", "Warning: Can't execute this command. The Receiver part is still running"}));
    EXPECT_EQ(Run(false, setCnx),
              (Answer{21, "2", "Error: Can't execute this command. The Receiver part is still running"}));

    // Sender #01 to it, with its RTT column shown and exported.
    EXPECT_EQ(Run(true, RegisterMessage(kSenderRegisterStatistics, senderExport)), ok);
    EXPECT_EQ(Run(true, Message(kSenderEnableExport)), ok);
    CommandMessage columns = Message(kSenderSelectColumns);
    const std::int32_t shown[7] = {0, 2, 3, 4, 6, 10, 11};
    std::memcpy(columns.params.selectColumns.columns, shown, sizeof shown);
    EXPECT_EQ(Run(true, columns), ok);
    CommandMessage start = StartMessage(1, "127.0.0.1", "UDP");
    start.params.startCnx.port = udpPort;
    start.params.startCnx.packetSize = 200;
    start.params.startCnx.interPacketDelay = 5;
    EXPECT_EQ(Run(true, start), ok);
    EXPECT_EQ(Run(true, start),
              (Answer{30, "1", "Warning on the connection(s) #01: (connection(s) already active)."}));
    CommandMessage refused = StartMessage(3, "224.1.2.3", "TCP"); // a multicast address needs UDP
    EXPECT_EQ(Run(true, refused), (Answer{27, "1", "Warning: Connection #03: can't be started."}));

    // The echoes come back: the RTT cells and both exports fill.
    EXPECT_TRUE(test::Eventually(
        [&] {
            const std::vector<std::string> rtt = ColumnOfRows(ReadIfExists(senderExport), "RTT (ms)");
            return rtt.size() >= 2 && IsNumber(rtt.back()) &&
                   ColumnOfRows(ReadIfExists(receiverExport), "Rx Volume (kB)").size() >= 2;
        },
        40s))
        << "sender:\n"
        << ReadIfExists(senderExport) << "\nreceiver:\n"
        << ReadIfExists(receiverExport);

    CommandMessage stop = Message(kSenderStopCnx);
    stop.params.stopCnx.cnxFlags[0] = 1;
    EXPECT_EQ(Run(true, stop), ok);
    EXPECT_NE(ReadIfExists(senderExport).find("Connection #01 (UDP) END"), std::string::npos);
    EXPECT_EQ(Run(true, stop), (Answer{32, "1", "Warning: Connection(s) #01 is already stopped"}));
    EXPECT_EQ(Run(true, start), ok);
    EXPECT_EQ(Run(true, Message(kSenderStopAll)), ok);
    EXPECT_EQ(Run(true, Message(kSenderStopAll)),
              (Answer{26, "1", "Warning: Connections are already stopped"}));
    EXPECT_EQ(Run(false, Message(kReceiverDisableExport)),
              (Answer{35, "2", "Error: Receiver must be stopped to disable the statistics export."}));
    EXPECT_EQ(Run(false, Message(kReceiverStop)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStop)),
              (Answer{34, "1", "Warning: The receiver is already stopped."}));
    EXPECT_EQ(Run(true, Message(kSenderDisableExport)), ok);
    EXPECT_EQ(Run(true, Message(kSenderDisableExport)),
              (Answer{10, "1", "Warning: The export process for statistics is already stopped."}));
    EXPECT_EQ(Run(false, Message(kReceiverDisableExport)),
              (Answer{15, "1", "Warning: The export process for statistics is already stopped."}));
    CommandMessage badColumns = columns;
    badColumns.params.selectColumns.columns[0] = 40;
    EXPECT_EQ(Run(true, badColumns), (Answer{12, "2", "Error: The statistics parameters are not defined."}));
    EXPECT_TRUE(program->Running());
}

// Runs shorter than any look of the page or of the tool: a Ping row of 10 requests to 127.0.0.1
// without a packet rate, and a UDP row and a TCP row of one packet to the program's own receiver,
// ten runs each. Every start is answered as a start, and every run has one START row and then one
// END row in the sender export, the END row with what the run sent; the receiver's TCP row has the
// same rows for each connection, its END row with what that connection brought.
TEST_F(RemoteCommandsE2e, EveryShortRunIsStartedAndExported) {
    const std::string senderExport = dir.file("sender.txt");
    const std::string receiverExport = dir.file("receiver.txt");
    const int tcpPort = test::FreePort();
    auto image = test::QuietContext();
    image->fileTransferPort = servingPort;
    image->udpEchoWait = 1;
    image->tcpEchoWait = 1;
    test::LoopbackUdpRow(image->ReceiverCnx[0], true, udpPort);
    test::LoopbackUdpRow(image->ReceiverCnx[1], true, tcpPort);
    image->ReceiverCnx[1].protocol = kProtocolTcp;
    for (int n = 0; n < 2; ++n) {
        image->ReceiverCnx[n].receiverMode = kReceiverAbsorber;
    }
    test::LoopbackUdpRow(image->SenderCnx[0], false, udpPort); // a ping has no port, but a valid one
    image->SenderCnx[0].protocol = kProtocolIcmp;
    test::LoopbackUdpRow(image->SenderCnx[1], false, udpPort);
    test::LoopbackUdpRow(image->SenderCnx[2], false, tcpPort);
    image->SenderCnx[2].protocol = kProtocolTcp;
    const std::int32_t packets[3] = {10, 1, 1};
    for (int n = 0; n < 3; ++n) {
        test::PacketsGenerator(image->SenderCnx[n], 2000, 1);
        image->SenderCnx[n].generator.packetCount = packets[n];
        image->SenderCnx[n].generator.usePacketRate = 0;
    }
    const std::string shortRuns = dir.file("short.ctx");
    ASSERT_TRUE(SaveContextFile(shortRuns, *image));
    const Answer ok{0, "0", ""};
    for (const bool sender : {true, false}) {
        CommandMessage load = Message(sender ? kSenderLoadContext : kReceiverLoadContext);
        CopyText(load.params.loadContext.path, shortRuns);
        ASSERT_EQ(Run(sender, load), ok);
    }

    for (const bool sender : {true, false}) {
        CommandMessage r = RegisterMessage(sender ? kSenderRegisterStatistics : kReceiverRegisterStatistics,
                                           sender ? senderExport : receiverExport);
        r.params.registerStatistics.cnxFlags[1] = r.params.registerStatistics.cnxFlags[2] = 1;
        EXPECT_EQ(Run(sender, r), ok);
        EXPECT_EQ(Run(sender, Message(sender ? kSenderEnableExport : kReceiverEnableExport)), ok);
    }
    EXPECT_EQ(Run(false, Message(kReceiverStart)), ok);

    constexpr int kRuns = 10;
    for (int cnx = 1; cnx <= 3; ++cnx) {
        CommandMessage start = Message(kSenderSetAndStart);
        start.params.startCnx.cnxFlags[cnx - 1] = 1;
        start.params.startCnx.interPacketDelay = -1;
        start.params.startCnx.dscp = -1;
        for (int run = 1; run <= kRuns; ++run) {
            // The previous run's thread may still be ending: such a start is refused and tried again.
            ASSERT_TRUE(test::Eventually(
                [&] {
                    const Answer answer = Run(true, start);
                    EXPECT_TRUE(answer == ok || answer.code == 28 || answer.code == 30)
                        << "#" << cnx << " run " << run << ": " << answer;
                    return answer == ok;
                },
                30s));
            ASSERT_TRUE(test::Eventually(
                [&] {
                    return CountEvents(EventValues(ReadIfExists(senderExport), cnx, "Tx Packets (Pkts)"),
                                       "END") == run;
                },
                30s))
                << "#" << cnx << " run " << run << "\n"
                << ReadIfExists(senderExport);
        }
    }
    // The sender's END comes once its data is in the kernel: on a busy machine the receiver may
    // not have taken the last connections yet, and Stop Receiving drops those still queued.
    EXPECT_TRUE(test::Eventually(
        [&] {
            return CountEvents(EventValues(ReadIfExists(receiverExport), 2, "Rx Volume (kB)"), "END") ==
                   kRuns;
        },
        30s))
        << ReadIfExists(receiverExport);
    // Stop Receiving closes the receiver's export.
    EXPECT_EQ(Run(false, Message(kReceiverStop)), ok);
    EXPECT_EQ(Run(true, Message(kSenderDisableExport)), ok);

    const std::string senderText = ReadIfExists(senderExport);
    const std::string receiverText = ReadIfExists(receiverExport);
    const char* sentPackets[3] = {"10", "1", "N/A"};
    const char* sentVolume[3] = {"N/A", "2.00", "2.00"};
    for (int cnx = 1; cnx <= 3; ++cnx) {
        const auto rows = EventValues(senderText, cnx, "Tx Packets (Pkts)");
        const auto volumes = EventValues(senderText, cnx, "Tx Volume (kB)");
        ASSERT_EQ(rows.size(), 2u * kRuns) << "#" << cnx << "\n" << senderText;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, i % 2 == 0 ? "START" : "END") << "#" << cnx << "\n" << senderText;
            if (i % 2 == 1) {
                EXPECT_EQ(rows[i].second, sentPackets[cnx - 1]) << "#" << cnx << "\n" << senderText;
                EXPECT_EQ(volumes[i].second, sentVolume[cnx - 1]) << "#" << cnx << "\n" << senderText;
            }
        }
    }
    // One run of the UDP row for the whole receive; one of the TCP row for each connection.
    const auto udp = EventValues(receiverText, 1, "Rx Volume (kB)");
    ASSERT_EQ(udp.size(), 2u) << receiverText;
    EXPECT_EQ(udp[1], (std::pair<std::string, std::string>{"END", std::to_string(2 * kRuns) + ".00"}))
        << receiverText;
    const auto tcp = EventValues(receiverText, 2, "Rx Volume (kB)");
    ASSERT_EQ(tcp.size(), 2u * kRuns) << receiverText;
    for (std::size_t i = 0; i < tcp.size(); ++i) {
        EXPECT_EQ(tcp[i].first, i % 2 == 0 ? "START" : "END") << receiverText;
        if (i % 2 == 1) {
            EXPECT_EQ(tcp[i].second, "2.00") << receiverText;
        }
    }
}

// Both exports on a small file system of the test's own, which the program, started in the
// test's mount namespace, sees too.
class RemoteExportsOnAFullDisk : public RemoteCommandsE2e {
protected:
    void SetUp() override {
        small = std::make_unique<test::SmallFileSystem>(dir.file("small"),
                                                        16 * test::SmallFileSystem::PageSize());
        if (!small->Refusal().empty()) {
            GTEST_SKIP() << small->Refusal();
        }
        RemoteCommandsE2e::SetUp();
    }

    // An export file that earlier text fills up to a page's end once this part's session header
    // and title are written, so the session's first row needs a page of its own.
    std::string PageAlignedExport(bool senderPart, const std::string& name) {
        const std::string probe = small->File("probe-" + name);
        const std::int32_t registerCode =
            senderPart ? kSenderRegisterStatistics : kReceiverRegisterStatistics;
        EXPECT_EQ(Run(senderPart, RegisterMessage(registerCode, probe)).code, 0);
        EXPECT_EQ(Run(senderPart, Message(senderPart ? kSenderEnableExport : kReceiverEnableExport)).code, 0);
        EXPECT_EQ(Run(senderPart, Message(senderPart ? kSenderDisableExport : kReceiverDisableExport)).code,
                  0);
        const std::size_t session = test::ReadFile(probe).size();
        ::unlink(probe.c_str());
        const std::size_t page = test::SmallFileSystem::PageSize();
        const std::string file = small->File(name);
        test::WriteFile(file, std::string((page - session % page) % page, '-'));
        EXPECT_EQ(Run(senderPart, RegisterMessage(registerCode, file)).code, 0);
        return file;
    }

    static std::string TraceText() { return test::ReadFile(test::ProcessTempDir() + "/trace.log"); }

    // Start Receiving, then connection 1 sends 200-byte datagrams every 5 ms to the receiver's row.
    void StartTraffic() {
        const Answer ok{0, "0", ""};
        EXPECT_EQ(Run(false, Message(kReceiverStart)), ok);
        CommandMessage start = StartMessage(1, "127.0.0.1", "UDP");
        start.params.startCnx.port = udpPort;
        start.params.startCnx.packetSize = 200;
        start.params.startCnx.interPacketDelay = 5;
        EXPECT_EQ(Run(true, start), ok);
    }

    std::unique_ptr<test::SmallFileSystem> small;
};

// The lines after the first title line: whole rows, each with the title's number of fields, or
// the header and title of a later session.
void ExpectWholeRows(const std::string& file) {
    const std::size_t first = file.find("Connection #i (Protocol)");
    ASSERT_NE(first, std::string::npos) << file;
    const std::string text = file.substr(first);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const std::string title = text.substr(0, text.find("\r\n"));
    const auto fields = std::count(title.begin(), title.end(), '\t');
    int rows = 0;
    for (std::size_t at = title.size() + 2; at < text.size(); at = text.find("\r\n", at) + 2) {
        const std::string line = text.substr(at, text.find("\r\n", at) - at);
        if (line.rfind("Connection #01 (UDP)", 0) == 0) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), fields) << line;
            ++rows;
        } else {
            EXPECT_TRUE(line.empty() || line.rfind("Starting session ", 0) == 0 ||
                        line.rfind("Ondara V2 Vareveze ", 0) == 0 || line == title)
                << line;
        }
    }
    EXPECT_GT(rows, 0) << file;
}

TEST_F(RemoteExportsOnAFullDisk, TheRowsLostAreCountedAndTheDisableCommandsSayTheFailure) {
    const Answer ok{0, "0", ""};
    EXPECT_EQ(Run(false, UdpReceiverMessage(kReceiverEchoer)), ok);
    const std::string receiverExport = PageAlignedExport(false, "receiver.txt");
    const std::string senderExport = PageAlignedExport(true, "sender.txt");
    EXPECT_EQ(Run(false, Message(kReceiverEnableExport)), ok);
    EXPECT_EQ(Run(true, Message(kSenderEnableExport)), ok);
    const std::size_t page = test::SmallFileSystem::PageSize();
    EXPECT_EQ(test::ReadFile(senderExport).size() % page, 0u);
    EXPECT_EQ(test::ReadFile(receiverExport).size() % page, 0u);

    // The disk is full as the traffic starts: every row fails, the exports stay open.
    ASSERT_TRUE(small->Fill());
    StartTraffic();
    const auto failures = [&] {
        const std::string trace = TraceText();
        int n = 0;
        for (std::size_t at = trace.find("fExportWrite"); at != std::string::npos;
             at = trace.find("fExportWrite", at + 1)) {
            ++n;
        }
        return n;
    };
    const int before = failures();
    ASSERT_TRUE(test::Eventually([&] { return failures() >= before + 6; }, 40s)) << TraceText();

    // Room again: both files are written again and the trace counts what each lost.
    small->Free();
    for (const std::string& file : {senderExport, receiverExport}) {
        const std::string said = "Ondr:The export stats file " + file + " is written again, ";
        ASSERT_TRUE(test::Eventually([&] { return TraceText().find(said) != std::string::npos; }, 40s))
            << TraceText();
        const std::string trace = TraceText();
        const int lost = std::atoi(trace.c_str() + trace.find(said) + said.size());
        EXPECT_GE(lost, 1) << trace;
        EXPECT_EQ(trace.compare(trace.find(said) + said.size() + std::to_string(lost).size(), 16,
                                " rows were lost\r"),
                  0)
            << trace;
    }
    EXPECT_EQ(Run(true, Message(kSenderStopAll)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStop)), ok);

    // A remote caller asking for the export is told of the failure once.
    EXPECT_EQ(Run(true, Message(kSenderDisableExport)),
              (Answer{39, "2",
                      "Error: can't write the Sender statistics file '" + senderExport +
                          "' (No space left on device)."}));
    EXPECT_EQ(Run(false, Message(kReceiverDisableExport)),
              (Answer{40, "2",
                      "Error: can't write the Receiver statistics file '" + receiverExport +
                          "' (No space left on device)."}));
    ExpectWholeRows(test::ReadFile(senderExport));
    ExpectWholeRows(test::ReadFile(receiverExport));
    // Told once: the next session has no failure to tell.
    EXPECT_EQ(Run(true, Message(kSenderEnableExport)), ok);
    EXPECT_EQ(Run(true, Message(kSenderDisableExport)), ok);
    EXPECT_TRUE(program->Running());
}

// Stop Receiving closes the receiver export and Start Receiving opens it again: a write that failed
// in an earlier session is still told to the next remote caller, once.
TEST_F(RemoteExportsOnAFullDisk, AReceiverFailureIsToldAfterReceivingStoppedAndStartedAgain) {
    const Answer ok{0, "0", ""};
    EXPECT_EQ(Run(false, UdpReceiverMessage(kReceiverEchoer)), ok);
    const std::string receiverExport = PageAlignedExport(false, "receiver.txt");
    EXPECT_EQ(Run(false, Message(kReceiverEnableExport)), ok);
    ASSERT_TRUE(small->Fill());
    StartTraffic();
    ASSERT_TRUE(test::Eventually([&] { return TraceText().find("fExportWrite") != std::string::npos; }, 40s))
        << TraceText();
    EXPECT_EQ(Run(true, Message(kSenderStopAll)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStop)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStart)), ok);
    EXPECT_EQ(Run(false, Message(kReceiverStop)), ok);
    small->Free();

    EXPECT_EQ(Run(false, Message(kReceiverDisableExport)),
              (Answer{40, "2",
                      "Error: can't write the Receiver statistics file '" + receiverExport +
                          "' (No space left on device)."}));
    EXPECT_EQ(Run(false, Message(kReceiverDisableExport)).code, 15);
    EXPECT_TRUE(program->Running());
}

TEST_F(RemoteCommandsE2e, LoadContextServesOnTheLoadedPort) {
    // The readiness check stopped serving; a load starts it again on the context's port.
    auto listening = [](int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return connected;
    };
    EXPECT_FALSE(listening(servingPort));
    CommandMessage load = Message(kReceiverLoadContext);
    CopyText(load.params.loadContext.path, context);
    EXPECT_EQ(Run(false, load), (Answer{0, "0", ""}));
    EXPECT_TRUE(test::Eventually([&] { return listening(servingPort); }));
    EXPECT_TRUE(test::ProcessListensOn(program->Pid(), servingPort));
    EXPECT_FALSE(test::ProcessListensOn(program->Pid(), 2500));
    CopyText(load.params.loadContext.path, dir.file("missing.ctx"));
    const Answer failed = Run(true, [&] {
        CommandMessage m = load;
        m.code = kSenderLoadContext;
        return m;
    }());
    EXPECT_EQ(failed.code, 4);
    EXPECT_EQ(failed.severity, "2");
    EXPECT_NE(failed.text.find(dir.file("missing.ctx")), std::string::npos) << failed.text;
}

// Export and received-data files that would reach the kernel, a device or a FIFO are refused with
// the commands' cannot-create answers, and nothing is written there. The program runs in a host
// name namespace of its own, so a hole would not rename the machine.
TEST_F(RemoteCommandsE2e, KernelFilesDevicesAndFifosAreNeverWritten) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string newDeviceFile = "/dev/ondara-e2e-" + std::to_string(::getpid());
    const std::string hostname = test::ReadFile("/proc/sys/kernel/hostname");
    // A sysfs file nobody may write: should the check fail, the machine is still unharmed.
    const std::string sysfsFile = "/sys/kernel/uevent_seqnum";
    const std::vector<std::string> targets = {"/proc/sys/kernel/hostname", "/proc/self/mem", sysfsFile,
                                              newDeviceFile, fifo};
    const Answer receiverRefused{17, "2", "Error: can't create/open the Receiver statistics file."};
    for (const std::string& target : targets) {
        const Answer sender = Run(true, RegisterMessage(kSenderRegisterStatistics, target));
        EXPECT_EQ(sender.code, 16) << target << ": " << sender;
        EXPECT_EQ(Run(true, Message(kSenderEnableExport)).code, 16) << target;
        EXPECT_EQ(Run(false, RegisterMessage(kReceiverRegisterStatistics, target)), receiverRefused)
            << target;
        EXPECT_EQ(Run(false, Message(kReceiverEnableExport)), receiverRefused) << target;
    }

    // A context naming such a file: ENABLE STATISTICS EXPORT opens it, and refuses.
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    for (CnxParameters& r : image->ReceiverCnx) {
        r.receiverMode = kReceiverDisable;
    }
    image->fileTransferPort = servingPort;
    for (ExportParameters* e : {&image->SenderExportParameters, &image->ReceiverExportParameters}) {
        e->defined = 1;
        e->part = e == &image->ReceiverExportParameters ? 1 : 0;
        e->connections[0] = 1;
        e->statistics[0] = 1;
        e->maxSizeMB = 10;
        CopyText(e->fileName, "/proc/sys/kernel/hostname");
    }
    const std::string kernelContext = dir.file("kernel.ctx");
    ASSERT_TRUE(SaveContextFile(kernelContext, *image));
    CommandMessage load = Message(kReceiverLoadContext);
    CopyText(load.params.loadContext.path, kernelContext);
    ASSERT_EQ(Run(false, load).code, 0);
    EXPECT_EQ(Run(false, Message(kReceiverEnableExport)), receiverRefused);
    load.code = kSenderLoadContext;
    ASSERT_EQ(Run(true, load).code, 0);
    EXPECT_EQ(Run(true, Message(kSenderEnableExport)).code, 16);

    // Receiver #01 absorbs into a file: the row does not start and the datagrams go nowhere.
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    for (const std::string& target : targets) {
        CommandMessage setCnx = UdpReceiverMessage(kReceiverAbsorberFile);
        CopyText(setCnx.params.setCnx.destinationFile, target);
        ASSERT_EQ(Run(false, setCnx).code, 0) << target;
        EXPECT_EQ(Run(false, Message(kReceiverStart)),
                  (Answer{24, "1",
                          "Warning: Connection(s) #01: not started. For more information, please see the "
                          "Receiver Tab of The OndaraV2 Vareveze software."}))
            << target;
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(udpPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string datagram(64, 'x');
        for (int i = 0; i < 20; ++i) {
            ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        ::close(fd);
        EXPECT_TRUE(test::Eventually([&] {
            return ReadIfExists(trace).find("Can't create destination file '" + target + "'") !=
                   std::string::npos;
        })) << target;
        Run(false, Message(kReceiverStop));
    }

    EXPECT_EQ(test::ReadFile("/proc/sys/kernel/hostname"), hostname);
    EXPECT_FALSE(std::filesystem::exists(newDeviceFile));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(program->Running());
}

} // namespace
} // namespace ondara
