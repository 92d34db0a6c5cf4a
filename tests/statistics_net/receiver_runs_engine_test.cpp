#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_writer.h"
#include "tests/engine_receiver/receiver_fixture.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/export_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ondara::test {
namespace {

using namespace std::chrono_literals;
using ReceiverRunsWithEngine = ReceiverTest;

// The Rx Volume field of connection #01's START and END rows, in order.
std::vector<std::string> StartEndVolumesOfFirst(const std::string& text) {
    std::vector<std::string> rows;
    for (const ExportRow& row : EventRows(text, 1)) {
        if (row.event == "ERROR") {
            continue;
        }
        const std::vector<std::string> fields = TabFields(row.text);
        rows.push_back(row.event + " " + (fields.size() > 3 ? fields[3] : ""));
    }
    return rows;
}

// The receiver export of row #01 alone, to a file of the test's folder.
ExportParameters& ExportFirstRow(ContextImage& image, const std::string& path, int statistic) {
    ExportParameters& p = image.ReceiverExportParameters;
    CopyText(p.fileName, path);
    p.maxSizeMB = 10;
    p.connections[0] = 1;
    p.statistics[statistic] = 1;
    return p;
}

// A client makes short connections to a TCP receiver row, each a run of the row that the listener
// starts with no look of the page; the export writer looks on another thread whenever it gets to
// it, and once more after the last. Every connection has its START row and its END row with the
// volume it brought, in order; no row holds another connection's values.
TEST_F(ReceiverRunsWithEngine, EveryShortConnectionHasItsRowsWithItsOwnVolume) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    ExportParameters& p = ExportFirstRow(*image, dir.file("receiver.log"), 6); // Rx Volume
    CountingEvents events;
    ExportWriter writer(traffic, context->usedUnit, true, events, ExampleTime);
    ASSERT_EQ(writer.Open(p), kExportOpened);
    ASSERT_TRUE(Start());

    constexpr int kConnections = 40;
    std::vector<std::string> expected;
    {
        // Joined before any failed check leaves the block.
        std::jthread looker([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                writer.WriteRunRows(0, *image);
                TakeReceiverSnapshot(traffic, 0);
                writer.WritePeriodicRows(*image);
                std::this_thread::sleep_for(3ms);
            }
        });
        for (int i = 1; i <= kConnections; ++i) {
            {
                Fd peer = ConnectTcpPeer(port);
                ASSERT_GE(peer.get(), 0);
                SendAll(peer, Bytes(static_cast<std::size_t>(i) * 1000, static_cast<std::uint8_t>(i)));
                ASSERT_TRUE(Eventually([&] {
                    return Status(0).bytesReceived.Load() == std::uint64_t(i) * 1000;
                })) << "connection "
                    << i;
            }
            // The row is free again before the next connection comes.
            ASSERT_TRUE(Eventually([&] {
                return traffic.receiverRuns[0].Counts().ended == static_cast<std::uint64_t>(i) &&
                       Status(0).active == 0;
            })) << "connection "
                << i;
            expected.push_back("START 0.00");
            expected.push_back("END " + std::to_string(i) + ".00");
        }
    }
    writer.WriteRunRows(0, *image);
    EXPECT_TRUE(writer.CloseWithEndRows(*image));
    EXPECT_EQ(StartEndVolumesOfFirst(ReadFile(dir.file("receiver.log"))), expected);
    EXPECT_EQ(events.stopped + events.failed, 0);
}

// The UTC time of day of a moment, in seconds, as an export row's time reads.
double SecondsOfDay(std::chrono::system_clock::time_point at) {
    const UtcTime t = UtcTimeOf(at);
    return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
}

// A run of 50 ms, which the writer looks at only after it has ended: its START row carries the
// time it began and its END row the time it ended, 50 ms later, both from the engine's marks.
TEST_F(ReceiverRunsWithEngine, ARunsRowsCarryTheTimesItBeganAndEnded) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    ExportParameters& p = ExportFirstRow(*image, dir.file("receiver.log"), 6);
    CountingEvents events;
    ExportWriter writer(traffic, context->usedUnit, true, events, ExampleTime);
    ASSERT_EQ(writer.Open(p), kExportOpened);
    ASSERT_TRUE(Start());
    const double begun = SecondsOfDay(std::chrono::system_clock::now());
    {
        Fd peer = ConnectTcpPeer(port);
        ASSERT_GE(peer.get(), 0);
        SendAll(peer, Bytes(100, 1));
        ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived.Load() == 100; }));
        std::this_thread::sleep_for(50ms); // the run's length, not a wait for an outcome
    }
    ASSERT_TRUE(Eventually([&] { return traffic.receiverRuns[0].Counts().ended == 1; }));
    const double ended = SecondsOfDay(std::chrono::system_clock::now());
    writer.WriteRunRows(0, *image);
    EXPECT_TRUE(writer.Close());
    const std::vector<ExportRow> rows = EventRows(ReadFile(dir.file("receiver.log")), 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event, "START");
    EXPECT_EQ(rows[1].event, "END");
    if (begun <= ended) { // midnight aside
        EXPECT_GE(rows[0].seconds, begun - 0.001) << rows[0].text;
        EXPECT_LE(rows[1].seconds, ended + 0.001) << rows[1].text;
    }
    // Milliseconds cut from both times: 49 at the least.
    EXPECT_GE(rows[1].seconds - rows[0].seconds, 0.049) << rows[0].text << "\n" << rows[1].text;
}

// A stand-in for a busy GUI thread: runs what it is given in order, holding each task a while.
class BusyThread final {
public:
    explicit BusyThread(std::chrono::microseconds hold) : m_hold(hold), m_thread([this] { Run(); }) {}
    ~BusyThread() { Finish(); }
    BusyThread(const BusyThread&) = delete;
    BusyThread& operator=(const BusyThread&) = delete;

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    // Runs what is queued, then ends.
    void Finish() {
        {
            std::lock_guard lock(m_lock);
            m_finish = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_finish || !m_tasks.empty(); });
                if (m_tasks.empty()) {
                    return;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            std::this_thread::sleep_for(m_hold);
            task();
        }
    }

    const std::chrono::microseconds m_hold;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_finish = false;
    std::thread m_thread;
};

template <class F> struct AtExit {
    F done;
    ~AtExit() { done(); }
};

struct LateLooks {
    const char* name;
    std::chrono::microseconds hold; // each task of the page's thread
    bool otherLooker;               // a thread that also looks at random moments
};

void PrintTo(const LateLooks& c, std::ostream* out) {
    *out << c.name;
}

class GeneratorRunsWithEngine : public ReceiverTest, public ::testing::WithParamInterface<LateLooks> {};

// A TCP receiver row in generator mode served by a client that makes one short connection after
// another: it sends 100 bytes, reads the answer and closes, so each run ends on an ERROR. The
// engine's reports reach the writer through a page thread that may lag behind, and another thread
// may look between an END and the report of its ERROR. Every run still has its START, its ERROR
// and its END rows in that order, as many ERROR rows as the trace has closes, and each run's rows
// in time order.
TEST_P(GeneratorRunsWithEngine, EveryRunHasItsOwnErrorRowBetweenItsStartAndEnd) {
    const LateLooks& c = GetParam();
    TempDir dir;
    std::vector<ExportRow> rows;
    std::string traced;
    const double begun = SecondsOfDay(std::chrono::system_clock::now());
    constexpr int kConnections = 60;
    const std::string closed = "Ondr:ReceiveBis FD_CLOSE received";
    {
        TraceToFile trace(dir.file("trace.log"), kTraceGeneral);
        ASSERT_TRUE(trace.Opened());
        const int port = FreePort();
        SetRow(0, kProtocolTcp, port, kReceiverGenerator);
        // One 100-byte packet at once, the next a minute later: the client's close comes first.
        SetPacketGenerator(0, 10, 100, 60000);
        ExportParameters& p = ExportFirstRow(*image, dir.file("receiver.log"), 6);
        CountingEvents events;
        // The writer's own clock says 2010: the event rows carry the engine's times.
        ExportWriter writer(traffic, context->usedUnit, true, events, ExampleTime);
        ASSERT_EQ(writer.Open(p), kExportOpened);
        {
            BusyThread page(c.hold);
            observer.forward = [&](int cnx) { page.Post([&, cnx] { writer.WriteRunRows(cnx, *image); }); };
            // The rows' threads end before the page's thread and the writer they reach, also when a
            // check fails.
            const AtExit stopRows{[&] {
                Stop();
                receiver.JoinThreads();
                observer.forward = nullptr;
            }};
            ASSERT_TRUE(Start());
            std::jthread looker([&](std::stop_token stop) {
                std::mt19937 random(7);
                std::uniform_int_distribution<int> pause(0, 2000);
                while (c.otherLooker && !stop.stop_requested()) {
                    writer.WriteRunRows(0, *image);
                    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                }
            });
            for (int i = 1; i <= kConnections; ++i) {
                {
                    Fd peer = ConnectTcpPeer(port);
                    ASSERT_GE(peer.get(), 0) << "connection " << i;
                    SendAll(peer, Bytes(100, static_cast<std::uint8_t>(i)));
                    ASSERT_EQ(ReadBytes(peer, 100).size(), 100u) << "connection " << i;
                }
                ASSERT_TRUE(Eventually([&] {
                    return traffic.receiverRuns[0].Counts().ended == static_cast<std::uint64_t>(i) &&
                           Status(0).active == 0;
                })) << "connection "
                    << i;
            }
        }
        writer.WriteRunRows(0, *image);
        EXPECT_TRUE(writer.CloseWithEndRows(*image));
        EXPECT_EQ(events.stopped + events.failed, 0);
        rows = EventRows(ReadFile(dir.file("receiver.log")), 1);
    }
    const double ended = SecondsOfDay(std::chrono::system_clock::now());
    traced = ReadFile(dir.file("trace.log"));
    std::size_t closes = 0;
    for (std::size_t at = 0; (at = traced.find(closed, at)) != std::string::npos; ++at) {
        ++closes;
    }
    EXPECT_EQ(closes, static_cast<std::size_t>(kConnections));

    std::vector<std::string> events;
    std::vector<std::string> expected;
    for (const ExportRow& row : rows) {
        const std::vector<std::string> fields = TabFields(row.text);
        events.push_back(row.event == "ERROR" ? "ERROR " + fields.back() : row.event);
    }
    for (int i = 0; i < kConnections; ++i) {
        expected.insert(expected.end(), {"START", "ERROR " + closed, "END"});
    }
    EXPECT_EQ(events, expected);
    // The times the engine marked: within the test, and in order across the runs too (a time of
    // day; midnight aside).
    for (const ExportRow& row : rows) {
        EXPECT_NE(TabFields(row.text)[1], "12/10/2010") << row.text;
        if (begun <= ended) {
            EXPECT_GE(row.seconds, begun - 0.001) << row.text;
            EXPECT_LE(row.seconds, ended + 0.001) << row.text;
        }
    }
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i + 1].seconds + 43200 > rows[i].seconds) {
            EXPECT_LE(rows[i].seconds, rows[i + 1].seconds) << rows[i].text << "\n" << rows[i + 1].text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, GeneratorRunsWithEngine,
                         ::testing::Values(LateLooks{"PageThreadOnTime", 0us, false},
                                           LateLooks{"BusyPageThread", 50us, false},
                                           LateLooks{"BusyPageThreadAndRandomLooks", 50us, true}),
                         [](const ::testing::TestParamInfo<LateLooks>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace ondara::test
