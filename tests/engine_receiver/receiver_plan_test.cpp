/*
 * Checks how configured receiver rows are sorted into listeners, lone rows and refusals, and
 * separately how the echo queue keeps its records. Each plan case writes its rows through the
 * fixture, asks PlanReceiverRows for the result and compares it field by field; the receiver
 * itself is not started, so fixed port numbers do no harm. The queue test needs no fixture and
 * takes only its byte patterns from the shared header.
 */
#include "receiver_fixture.h"

#include "main_program/engine/echo_queue.h"

namespace ondara::test {
namespace {

struct PlanRow {
    std::int32_t protocol;
    int port;
    const char* interfaceAddress; // nullptr: "Undefined"
    bool ipv6;
    std::int32_t mode;
};

// In these cases an accepted TCP row takes part in a shared listener, and `leader` is the row that
// owns it, possibly itself. Accepted UDP rows run alone, with takingPart false and leader -1. A
// refused row has all three flags false, leader -1 and its reason in `problem`, which is 0
// otherwise.
struct PlanExpectation {
    bool accepted;
    bool ownThread;
    bool takingPart;
    int leader;
    std::int32_t problem;
};

struct PlanCase {
    const char* name;
    std::vector<PlanRow> rows; // rows 0.. of the page
    // One entry per row, in the same order; the comparison loop runs over this list, so a row
    // without an entry goes unchecked.
    std::vector<PlanExpectation> expected;
};

class ReceiverPlanTest : public ReceiverTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(ReceiverPlanTest, GroupsRowsAsStartReceivingDoes) {
    const PlanCase& c = GetParam();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const int n = static_cast<int>(i);
        const PlanRow& r = c.rows[i];
        // Has to precede the next two steps, because SetRow clears both the IPv6 choice and the
        // interface binding.
        SetRow(n, r.protocol, r.port, r.mode);
        Row(n).ipv6Destination = r.ipv6 ? 1 : 0;
        if (r.interfaceAddress != nullptr)
            SetInterface(n, r.interfaceAddress);
    }
    // Rows beyond those of the case still have the empty address from SetUp.
    const ReceiverPlan plan = PlanReceiverRows(*image, context->rows, traffic.senderAccess);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const PlanExpectation& e = c.expected[i];
        const ReceiverRowPlan& p = plan[i];
        EXPECT_EQ(p.accepted, e.accepted) << c.name << " row " << i;
        EXPECT_EQ(p.ownThread, e.ownThread) << c.name << " row " << i;
        EXPECT_EQ(p.takingPart, e.takingPart) << c.name << " row " << i;
        EXPECT_EQ(p.leader, e.leader) << c.name << " row " << i;
        EXPECT_EQ(p.problem, e.problem) << c.name << " row " << i;
    }
}

constexpr std::int32_t kTcp = kProtocolTcp;
constexpr std::int32_t kUdp = kProtocolUdp;
constexpr std::int32_t kAbs = kReceiverAbsorber;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverPlanTest,
    ::testing::Values(PlanCase{"tcp rows on one port share the first row's listener",
                               {{kTcp, 2009, nullptr, false, kAbs}, {kTcp, 2009, nullptr, false, kAbs}},
                               {{true, true, true, 0, 0}, {true, false, true, 0, 0}}},
                      PlanCase{"udp rows on one port collide",
                               {{kUdp, 2009, nullptr, false, kAbs}, {kUdp, 2009, nullptr, false, kAbs}},
                               {{true, true, false, -1, 0}, {false, false, false, -1, kProblemPortInUse}}},
                      PlanCase{"udp row after an undefined one on the same port collides",
                               {{kUdp, 2009, nullptr, false, kAbs}, {kUdp, 2009, "127.0.0.2", false, kAbs}},
                               {{true, true, false, -1, 0}, {false, false, false, -1, kProblemPortInUse}}},
                      PlanCase{"undefined udp row after a chosen one starts too",
                               {{kUdp, 2009, "127.0.0.2", false, kAbs}, {kUdp, 2009, nullptr, false, kAbs}},
                               {{true, true, false, -1, 0}, {true, true, false, -1, 0}}},
                      PlanCase{"ipv4 and ipv6 udp rows on one port both start",
                               {{kUdp, 2009, nullptr, false, kAbs}, {kUdp, 2009, nullptr, true, kAbs}},
                               {{true, true, false, -1, 0}, {true, true, false, -1, 0}}},
                      PlanCase{"tcp rows with different interfaces get two listeners",
                               {{kTcp, 2009, nullptr, false, kAbs}, {kTcp, 2009, "127.0.0.2", false, kAbs}},
                               {{true, true, true, 0, 0}, {true, true, true, 1, 0}}},
                      PlanCase{"ipv4 and ipv6 tcp rows are not mixed",
                               {{kTcp, 2009, nullptr, false, kAbs}, {kTcp, 2009, nullptr, true, kAbs}},
                               {{true, true, true, 0, 0}, {true, true, true, 1, 0}}},
                      PlanCase{"tcp and udp rows on one port are separate",
                               {{kTcp, 2009, nullptr, false, kAbs}, {kUdp, 2009, nullptr, false, kAbs}},
                               {{true, true, true, 0, 0}, {true, true, false, -1, 0}}},
                      PlanCase{"a disabled row takes no part",
                               {{kTcp, 2009, nullptr, false, kReceiverDisable}},
                               {{false, false, false, -1, kProblemDisabled}}},
                      PlanCase{"a tcp row on the file-downloading port is refused",
                               {{kTcp, 1, nullptr, false, kAbs}, {kUdp, 1, nullptr, false, kAbs}},
                               {{false, false, false, -1, kProblemPortUsedByDownloading},
                                {true, true, false, -1, 0}}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return "Case" + std::to_string(info.index); });

TEST(EchoQueueTest, KeepsTenRecordsInOrderAndRefusesTheEleventh) {
    EchoQueue queue;
    for (int i = 0; i < EchoQueue::kSlots; ++i) {
        // Each record has its own length and its own first byte, so records that were swapped,
        // merged or cut would not match.
        const auto data = Bytes(static_cast<std::size_t>(100 + i), static_cast<std::uint8_t>(i));
        EXPECT_TRUE(queue.Push(data.data(), data.size()));
    }
    EXPECT_TRUE(queue.Full());
    const auto extra = Bytes(5, 1);
    // The refused record must leave the queue as it was: the byte count below is still that of the
    // ten records, 100 + 101 + ... + 109 = 1045.
    EXPECT_FALSE(queue.Push(extra.data(), extra.size()));
    EXPECT_EQ(queue.QueuedBytes(), 10 * 100 + 45);
    // Gather is given no buffer size, so the buffer has room for every slot filled to its limit.
    std::vector<std::uint8_t> out(EchoQueue::kSlots * EchoQueue::kSlotSize);
    // Copies the records one after another without gaps and returns their total length. It also
    // empties the queue, as the FreeSlots check below confirms.
    ASSERT_EQ(queue.Gather(out.data()), 1045u);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < EchoQueue::kSlots; ++i) {
        const auto data = Bytes(static_cast<std::size_t>(100 + i), static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), data.begin(), data.end());
    }
    // Drops the unused tail, so that the comparison covers only the gathered bytes.
    out.resize(1045);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(queue.FreeSlots(), EchoQueue::kSlots);
    // After the wrap the order still holds.
    EXPECT_TRUE(queue.Push(extra.data(), extra.size()));
    // Exactly 5 bytes come back, so nothing of the ten earlier records is delivered again.
    EXPECT_EQ(queue.Gather(out.data()), 5u);
}

} // namespace
} // namespace ondara::test
