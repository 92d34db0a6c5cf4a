#include "platform/rpc/call_gate.h"

#include <gtest/gtest.h>

namespace ondara::platform::rpc {
namespace {

int PlacesTaken(CallGate& gate, bool mayTakeReserved) {
    int taken = 0;
    while (taken < 100 && gate.TryEnter(mayTakeReserved)) {
        ++taken;
    }
    return taken;
}

TEST(CallGate, KeepsItsReserveButNeverEveryPlace) {
    struct Case {
        int maxCalls;
        int reserved;
        int othersGet;   // places a caller that may not take the reserve gets
        int reserveLeft; // places then left to a caller that may
    };
    const Case cases[] = {
        {20, 4, 16, 4}, {2, 4, 1, 1}, // a reserve as large as the limit leaves one place to the others
        {1, 4, 1, 0},   {5, 0, 5, 0}, {5, -3, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxCalls << " calls, " << c.reserved << " reserved");
        CallGate gate(c.maxCalls, c.reserved);
        EXPECT_EQ(PlacesTaken(gate, false), c.othersGet);
        EXPECT_EQ(PlacesTaken(gate, true), c.reserveLeft);
        EXPECT_EQ(gate.Active(), c.othersGet + c.reserveLeft);
    }
}

} // namespace
} // namespace ondara::platform::rpc
