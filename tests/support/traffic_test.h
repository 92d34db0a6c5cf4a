#pragma once

// A fixture whose every test has its own traffic state: fresh records, rings, histories and clock.

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/traffic_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace ondara::test {

class TrafficTest : public ::testing::Test {
protected:
    SenderCnxStatus& Sender(int n) { return traffic.SenderStatus[static_cast<std::size_t>(n)]; }
    ReceiverCnxStatus& Receiver(int n) { return traffic.ReceiverStatus[static_cast<std::size_t>(n)]; }

    // About 10 MB on zeroed pages that a test does not touch: cheap to make for each test.
    std::shared_ptr<TrafficState> trafficOwner = TrafficState::Make();
    TrafficState& traffic = *trafficOwner;
    // For the engine parts a test hands an observer it does not listen to.
    EngineObserver quiet;
};

} // namespace ondara::test
