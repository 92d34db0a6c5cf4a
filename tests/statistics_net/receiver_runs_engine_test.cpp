#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_writer.h"
#include "tests/engine_receiver/receiver_fixture.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/export_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ondara::test {
namespace {

using ReceiverRunsWithEngine = ReceiverTest;

// The Rx Volume field of connection #01's START and END rows, in order.
std::vector<std::string> EventRowsOfFirst(const std::string& text) {
    std::vector<std::string> rows;
    for (const ExportRow& row : ExportRows(text)) {
        if (row.cnx != 1 || row.event.empty()) {
            continue;
        }
        const std::vector<std::string> fields = TabFields(row.text);
        rows.push_back(row.event + " " + (fields.size() > 3 ? fields[3] : ""));
    }
    return rows;
}

// A client makes short connections to a TCP receiver row, each a run of the row that the listener
// starts with no look of the page; the export writer looks on another thread whenever it gets to
// it, and once more after the last. Every connection has its START row and its END row with the
// volume it brought, in order; no row holds another connection's values.
TEST_F(ReceiverRunsWithEngine, EveryShortConnectionHasItsRowsWithItsOwnVolume) {
    TempDir dir;
    const int port = FreePort();
    SetRow(0, kProtocolTcp, port, kReceiverAbsorber);
    ExportParameters& p = image->ReceiverExportParameters;
    CopyText(p.fileName, dir.file("receiver.log"));
    p.maxSizeMB = 10;
    p.connections[0] = 1;
    p.statistics[6] = 1; // Rx Volume
    CountingEvents events;
    ExportWriter writer(traffic, context->usedUnit, true, events, ExampleTime);
    ASSERT_EQ(writer.Open(p), kExportOpened);
    ASSERT_TRUE(Start());

    std::atomic<bool> done{false};
    std::thread looker([&] {
        while (!done.load()) {
            writer.WriteRunRows(0, *image);
            TakeReceiverSnapshot(traffic, 0);
            writer.WritePeriodicRows(*image);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    constexpr int kConnections = 40;
    std::vector<std::string> expected;
    for (int i = 1; i <= kConnections; ++i) {
        {
            Fd peer = ConnectTcpPeer(port);
            ASSERT_GE(peer.get(), 0);
            SendAll(peer, Bytes(static_cast<std::size_t>(i) * 1000, static_cast<std::uint8_t>(i)));
            ASSERT_TRUE(Eventually([&] { return Status(0).bytesReceived.Load() == std::uint64_t(i) * 1000; }))
                << "connection " << i;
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
    done.store(true);
    looker.join();
    writer.WriteRunRows(0, *image);
    EXPECT_TRUE(writer.CloseWithEndRows(*image));
    EXPECT_EQ(EventRowsOfFirst(ReadFile(dir.file("receiver.log"))), expected);
    EXPECT_EQ(events.stopped + events.failed, 0);
}

} // namespace
} // namespace ondara::test
