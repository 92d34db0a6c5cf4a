#pragma once

// Paces a send loop to a mean rate (kb/s or packets/s). It keeps the volume sent in each second of a
// sliding window and compares it with what the rate allows since the window start. A plain value:
// one send loop owns it, and copying it copies everything.

#include <cstdint>

namespace ondara {

// The millisecond clock the shaper reads; injectable so tests need no sleeping.
using MsClock = std::uint32_t (*)();

inline constexpr int kShaperMaxWindow = 60;

class ThroughputShaper final {
public:
    // nullptr: the program's millisecond clock.
    constexpr explicit ThroughputShaper(MsClock clock = nullptr) : m_clock(clock) {}

    // Starts a new window. Byte mode takes kb/s in the installation's units (usedUnit,
    // core/units.h), packet mode packets/s. A window outside 1..60 s is brought into that range (it
    // sizes perSecond).
    void InitShaper(std::uint32_t rate, std::int32_t window, bool keepSize, bool packetMode,
                    std::uint32_t usedUnit);
    bool ShaperIsActive(std::uint8_t value) const { return active == value; }
    std::uint8_t ShaperKeepsSize() const { return keepSize; }

    // Accounts one send that began at sendStartMs and has just completed.
    void AddVolume(std::uint32_t sendStartMs, std::int32_t volume);
    // Milliseconds to wait before the next send.
    std::int32_t GetDelay() const;
    // Bytes the next send may carry, never more than maxPacket; 0 while ahead of the rate.
    std::uint32_t GetVolume(std::uint32_t maxPacket) const;

    std::uint8_t active = 0;
    std::uint8_t packetMode = 0;
    std::uint8_t keepSize = 0;
    double ratePerMs = 0.0;
    // Entry 0 is the oldest second of the window; entries from secondsUsed on are 0.
    std::uint32_t perSecond[kShaperMaxWindow] = {};
    std::int32_t window = 0;
    // The current second inside the window, 1-based. Second k covers (startMs + (k-1)*1000, startMs +
    // k*1000].
    std::int32_t secondsUsed = 0;
    std::uint32_t startMs = 0;

private:
    std::uint32_t Now() const;
    void AdvanceShaperWindow(std::uint32_t t);
    std::uint32_t ExpectedVolume(std::uint32_t now) const;
    std::uint32_t VolumeSent() const;

    MsClock m_clock;
};

} // namespace ondara
