#pragma once

// A pacing clock that stands still until the test moves it.

#include "main_program/engine/packet_pacer.h"

#include <cstdint>

namespace ondara::test {

class FakePacingClock final : public PacingClock {
public:
    std::uint64_t NowNs() const override { return now; }
    std::uint64_t now = 1'000'000'000;
};

} // namespace ondara::test
