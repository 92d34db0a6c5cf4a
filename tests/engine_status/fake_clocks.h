#pragma once

// Clocks the tests move by hand: the rings' second and the shaper's millisecond.

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ondara::test {

inline std::atomic<std::uint64_t> g_fakeSecond{1000};
inline std::atomic<std::uint32_t> g_fakeMs{0};

inline std::uint64_t FakeSecond() {
    return g_fakeSecond.load();
}
inline std::uint32_t FakeMs() {
    return g_fakeMs.load();
}

// Every test starts from its own traffic state: cleared records and rings, the fake second clock
// and a 5 s period.
class EngineStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fakeSecond = 1000;
        state.clock.SetSecondClock(&FakeSecond);
        state.clock.SetSamplingPeriod(5);
        ClearAllCnxStatus(state);
    }

    std::shared_ptr<TrafficState> owned = TrafficState::Make();
    TrafficState& state = *owned;
};

} // namespace ondara::test
