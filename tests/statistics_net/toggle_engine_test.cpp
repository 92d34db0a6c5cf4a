#include "common/text_field.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/sender_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/cnx_toggle.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/statistic_cells.h"
#include "tests/support/export_rows.h"
#include "tests/support/fake_sender_statistics_services.h"
#include "tests/support/loopback_sinks.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;

using test::TcpSink;
using test::UdpSink;

// Engine reports reach the page on the engine's own thread, as the row refresh expects.
class PageObserver final : public EngineObserver {
public:
    void RefreshSenderRow(int cnx) override {
        if (page != nullptr) {
            page->RefreshRow(cnx);
        }
    }
    void SenderCnxStopped(int cnx) override {
        if (page != nullptr) {
            page->OnCnxStopped(cnx);
        }
    }
    void SenderErrorRow(int cnx, const std::string& /*message*/) override {
        if (page != nullptr) {
            page->ReportSenderError(cnx);
        }
    }
    SenderStatisticsState* page = nullptr;
};

// The page's looks come late, as on a busy GUI thread: the engine's reports wait in a queue until
// the test delivers them, after the run has ended.
class LateObserver final : public EngineObserver {
public:
    void RefreshSenderRow(int cnx) override {
        Queue([this, cnx] { page->RefreshRow(cnx); });
    }
    void SenderCnxStopped(int cnx) override {
        Queue([this, cnx] { page->OnCnxStopped(cnx); });
    }
    void SenderErrorRow(int cnx, const std::string& /*message*/) override {
        Queue([this, cnx] { page->ReportSenderError(cnx); });
    }
    void Deliver() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(m_lock);
            calls.swap(m_calls);
        }
        for (const auto& call : calls) {
            call();
        }
    }
    SenderStatisticsState* page = nullptr;

private:
    void Queue(std::function<void()> call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};

// The sender page over the real engine, row #01 aimed at 127.0.0.1 with the generator and exported
// alone to a file of its own; each test sets the row's protocol, port, sizes and columns.
template <class Observer> struct PageOnEngine {
    explicit PageOnEngine(const char* exportName) : exportFile(dir.file(exportName)) {
        ClearSenderStatus(traffic);
        FillDefaultContext(image, 0);
        CopyText(cnx.address, "127.0.0.1");
        cnx.generator.generatorType = 1;
        CopyText(exportParameters.fileName, exportFile);
        exportParameters.maxSizeMB = 10;
        exportParameters.enabled = 1;
        exportParameters.defined = 1;
        exportParameters.connections[0] = 1;
        observer.page = &page;
    }
    // An endless UDP row of 64-byte datagrams, one every delayMs.
    void EndlessUdpTo(int port, std::int32_t delayMs) {
        cnx.port = port;
        cnx.protocol = kProtocolUdp;
        cnx.generator.packetCount = 0;
        cnx.generator.sizeFixed = 64;
        cnx.generator.delayFixed = delayMs;
    }
    ~PageOnEngine() {
        control.Shutdown();
        observer.page = nullptr;
    }

    const std::shared_ptr<TrafficState> ownedTraffic = TrafficState::Make();
    TrafficState& traffic = *ownedTraffic;
    test::TempDir dir;
    const std::string exportFile;
    test::RecordingPrompt prompt;
    const std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    ContextImage& image = context->LiveContextImage;
    CnxParameters& cnx = image.SenderCnx[0];
    ExportParameters& exportParameters = image.SenderExportParameters;
    Observer observer;
    SenderControl control{traffic, observer, test::OwnRights()};
    const MainSettings settings;
    EngineSendThreadLauncher launcher{control, image, context->rows, context->usedUnit, settings};
    test::FakeSenderStatisticsServices services;
    SenderStatisticsState page{traffic, launcher, services, *context};
};

// The Tx Packets (Pkts) and Tx Volume (kB) fields of connection #01's START and END rows, in order.
struct CountsRow {
    std::string event;
    std::string packets;
    std::string volume;
};
std::vector<CountsRow> StartEndCountsOfFirst(const std::string& text) {
    std::vector<CountsRow> rows;
    for (const test::ExportRow& row : test::EventRows(text, 1)) {
        if (row.event == "ERROR") {
            continue;
        }
        const std::vector<std::string> fields = test::TabFields(row.text);
        // Head, date, time, then the Tx Volume and Tx Packets columns.
        rows.push_back({row.event, fields.size() > 4 ? fields[4] : "", fields.size() > 3 ? fields[3] : ""});
    }
    return rows;
}

struct ShortRun {
    const char* name;
    std::int32_t protocol;
    std::int32_t packets;
    const char* packetsField; // as the END row writes the packets sent
    const char* volumeField;  // and the volume sent
    const char* pageCell;     // the page's Tx Packets cell
};

void PrintTo(const ShortRun& run, std::ostream* out) {
    *out << run.name;
}

class ShortRunsWithEngine : public ::testing::TestWithParam<ShortRun> {};

// Runs far shorter than the page's looks: a Ping row of 10 requests to 127.0.0.1 without a packet
// rate, a UDP row and a TCP row of one packet. The page looks only after each run has ended; every
// run still has its START row and its END row with what it sent, and the page shows those counts.
TEST_P(ShortRunsWithEngine, EveryRunHasItsStartAndEndRowsWithItsFinalCounts) {
    const ShortRun& c = GetParam();
    UdpSink udp;
    TcpSink tcp;
    PageOnEngine<LateObserver> f("short.log");
    TrafficState& traffic = f.traffic;
    CnxParameters& cnx = f.cnx;
    cnx.protocol = c.protocol;
    cnx.port = c.protocol == kProtocolTcp ? tcp.Port() : udp.Port();
    cnx.generator.packetCount = c.packets;
    cnx.generator.usePacketRate = 0;
    cnx.generator.sizeFixed = 2000;
    cnx.generator.delayFixed = 1;
    f.image.udpEchoWait = 1;
    f.image.tcpEchoWait = 1;
    f.exportParameters.statistics[2] = 1; // Tx Volume
    f.exportParameters.statistics[3] = 1; // Tx Packets
    SenderStatisticsState& page = f.page;

    constexpr int kRuns = 5;
    for (int run = 0; run < kRuns; ++run) {
        ASSERT_EQ(page.ToggleCnx(0), kToggleOk) << "run " << run;
        ASSERT_TRUE(f.control.WaitEnded(0, 30s)) << "run " << run;
        f.observer.Deliver();
        // The page shows the run that ended with its final counts.
        SenderCnxStatus& s = traffic.SenderStatus[0];
        EXPECT_EQ(SenderCellText(s, cnx, 3, f.context->usedUnit.load()), c.pageCell) << "run " << run;
        const StatisticsRowView view =
            BuildSenderRow(traffic, 0, s, f.image, true, f.context->usedUnit.load());
        EXPECT_TRUE(view.showsValues) << "run " << run << ": " << view.text;
    }
    f.control.Shutdown();
    page.StopExport();
    f.observer.page = nullptr;
    EXPECT_EQ(f.prompt.Count(), 0u);

    const std::string text = test::ReadFile(f.exportFile);
    const std::vector<CountsRow> events = StartEndCountsOfFirst(text);
    ASSERT_EQ(events.size(), 2u * kRuns) << text;
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].event, i % 2 == 0 ? "START" : "END") << text;
        if (i % 2 == 1) {
            EXPECT_EQ(events[i].packets, c.packetsField) << text;
            EXPECT_EQ(events[i].volume, c.volumeField) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortRunsWithEngine,
                         ::testing::Values(ShortRun{"Ping", kProtocolIcmp, 10, "10", "N/A", "10 p"},
                                           ShortRun{"Udp", kProtocolUdp, 1, "1", "2.00", "1 p"},
                                           ShortRun{"Tcp", kProtocolTcp, 1, "N/A", "2.00", "N/A"}),
                         [](const ::testing::TestParamInfo<ShortRun>& info) {
                             return std::string(info.param.name);
                         });

// A run still going when the export session closes: its END row closes the session with the counts
// it has then, and the next session begins with its START row; its END row there is its last.
TEST(ToggleWithEngine, ARunGoingOnAcrossTwoExportSessions) {
    UdpSink sink;
    PageOnEngine<LateObserver> f("sessions.log");
    TrafficState& traffic = f.traffic;
    f.EndlessUdpTo(sink.Port(), 20);
    f.image.udpEchoWait = 1;
    f.exportParameters.statistics[2] = 1;
    f.exportParameters.statistics[3] = 1;
    SenderStatisticsState& page = f.page;

    ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
    ASSERT_TRUE(sink.WaitForDatagram(5000));
    ASSERT_TRUE(test::Eventually([&] { return traffic.SenderStatus[0].state.Load() == kSenderSending; }));
    f.observer.Deliver();
    page.StopExport();
    ASSERT_EQ(page.StartExport(), kStartExportOk);
    f.observer.Deliver();
    page.RefreshRow(0);
    ASSERT_EQ(page.ToggleCnx(0), kToggleOk); // stop
    ASSERT_TRUE(f.control.WaitEnded(0, 30s));
    const std::uint64_t sent = traffic.SenderStatus[0].packetsSent.Load();
    f.observer.Deliver();
    f.control.Shutdown();
    page.StopExport();
    f.observer.page = nullptr;

    const std::string text = test::ReadFile(f.exportFile);
    const std::size_t second = text.find("Starting session", text.find("Starting session") + 1);
    ASSERT_NE(second, std::string::npos) << text;
    std::vector<std::string> first;
    for (const CountsRow& row : StartEndCountsOfFirst(text.substr(0, second))) {
        first.push_back(row.event);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"START", "END"})) << text;
    const std::vector<CountsRow> next = StartEndCountsOfFirst(text.substr(second));
    ASSERT_EQ(next.size(), 2u) << text;
    EXPECT_EQ(next[0].event, "START");
    EXPECT_EQ(next[1].event, "END");
    EXPECT_EQ(next[1].packets, std::to_string(sent)) << text;
}

// A TCP row whose starts fail in turn: its connect refused (no run: the ERROR row stands alone,
// as the start's one report), then its run reset by the peer (the ERROR row inside that run). The
// page hears of each only after the row has ended; every ERROR row is in its place all the same.
TEST(ToggleWithEngine, EachFailureOfAShortRunIsWrittenInItsPlace) {
    TcpSink resetting(TcpSink::Ending::ResetOnData);
    int closedPort = 0;
    {
        TcpSink closed;
        closedPort = closed.Port();
    }
    PageOnEngine<LateObserver> f("failing.log");
    f.cnx.protocol = kProtocolTcp;
    f.cnx.generator.packetCount = 0;
    f.cnx.generator.sizeFixed = 1000;
    f.cnx.generator.delayFixed = 1;
    f.image.tcpEchoWait = 1;
    f.exportParameters.statistics[2] = 1;
    SenderStatisticsState& page = f.page;

    constexpr int kRounds = 2;
    std::vector<std::string> expected;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(refused ? "refused" : "reset");
            f.cnx.port = refused ? closedPort : resetting.Port();
            ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
            ASSERT_TRUE(f.control.WaitEnded(0, 30s));
            f.observer.Deliver();
            if (refused) {
                expected.push_back("ERROR Ondr:No connection could be made because the target machine "
                                   "actively refused it (Cnx #01)");
            } else {
                expected.insert(expected.end(), {"START", "ERROR in the run", "END"});
            }
        }
    }
    f.control.Shutdown();
    page.StopExport();
    f.observer.page = nullptr;

    const std::string text = test::ReadFile(f.exportFile);
    std::vector<std::string> written;
    for (const test::ExportRow& row : test::EventRows(text, 1)) {
        const std::string message = test::TabFields(row.text).back();
        const bool inRun = !written.empty() && written.back() == "START";
        written.push_back(row.event != "ERROR" ? row.event : inRun ? "ERROR in the run" : "ERROR " + message);
    }
    EXPECT_EQ(written, expected) << text;
}

TEST(ToggleWithEngine, StartStopAndRefusedRestartOnLoopback) {
    UdpSink sink;
    PageOnEngine<PageObserver> f("udp.log");
    TrafficState& traffic = f.traffic;
    f.EndlessUdpTo(sink.Port(), 10000);
    f.image.udpEchoWait = 500; // keeps the stopped thread busy while the restart is tried
    SenderStatisticsState& page = f.page;

    ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 1);
    ASSERT_TRUE(sink.WaitForDatagram(5000));
    EXPECT_TRUE(page.ExportRunning());

    EXPECT_EQ(page.ToggleCnx(0), kToggleOk); // stop
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 0);
    EXPECT_EQ(page.ToggleCnx(0), kToggleNoThread); // the stopped run is still waiting for echoes
    EXPECT_EQ(f.prompt.Count(), 1u);
    ASSERT_TRUE(f.control.WaitEnded(0, 30s));
    EXPECT_EQ(traffic.SenderStatus[0].state.Load(), kSenderIdle);

    ASSERT_EQ(page.ToggleCnx(0), kToggleOk);
    ASSERT_TRUE(sink.WaitForDatagram(5000));
    EXPECT_EQ(page.ToggleCnx(0), kToggleOk);
    ASSERT_TRUE(f.control.WaitEnded(0, 30s));
    f.control.Shutdown();
    f.observer.page = nullptr;

    const std::string text = test::ReadFile(f.exportFile);
    std::size_t starts = 0;
    std::size_t ends = 0;
    for (std::size_t at = 0; (at = text.find("Connection #01 (UDP) START", at)) != std::string::npos; ++at) {
        ++starts;
    }
    for (std::size_t at = 0; (at = text.find("Connection #01 (UDP) END", at)) != std::string::npos; ++at) {
        ++ends;
    }
    EXPECT_EQ(starts, 2u) << text;
    EXPECT_EQ(ends, 2u) << text;
}

} // namespace
} // namespace ondara
