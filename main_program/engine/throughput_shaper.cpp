/*
 * Tells a send loop how long to wait, or how many bytes to send, to hold a mean rate. InitShaper
 * turns the rate into bytes or packets per millisecond; after each send AddVolume moves the window
 * on and books the volume in perSecond. GetDelay and GetVolume compare the booked sum with the
 * time since startMs multiplied by the rate. They do not move the window, so during a pause the
 * allowance grows until the next AddVolume.
 */
#include "main_program/engine/throughput_shaper.h"

#include "common/trace.h"
#include "main_program/core/units.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ondara {
namespace {

constexpr std::uint32_t kSecondMs = 1000;

// A delay out of range (or of a zero rate) saturates instead of being an undefined conversion.
std::int32_t SaturatedMs(double value) {
    // The negated comparison also catches NaN, which a plain >= test would let through to the
    // cast.
    if (!(value < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return value > 0.0 ? static_cast<std::int32_t>(value) : 0;
}

} // namespace

std::uint32_t ThroughputShaper::Now() const {
    return m_clock != nullptr ? m_clock() : platform::MonotonicMs();
}

void ThroughputShaper::InitShaper(std::uint32_t rate, std::int32_t windowSeconds, bool keepSizeFlag,
                                  bool packetModeFlag, std::uint32_t usedUnit) {
    active = 1;
    if (packetModeFlag) {
        ratePerMs = static_cast<double>(rate) / 1000.0;
        packetMode = 1;
    } else {
        // The unit base gives bits per second and 8000 turns them into bytes per millisecond: 1000
        // kb/s with a base of 1000 is 125.
        ratePerMs = static_cast<double>(rate) * UnitBase(usedUnit) / 8000.0;
        packetMode = 0;
    }
    std::memset(perSecond, 0, sizeof perSecond);
    window = std::clamp(windowSeconds, 1, kShaperMaxWindow);
    secondsUsed = 1;
    startMs = Now();
    keepSize = keepSizeFlag ? 1 : 0;
}

// Moves the current second forward until it contains t. A time on the boundary still belongs to
// the old second: with startMs 5000 and secondsUsed 1, t = 6000 changes nothing and 6001 opens
// second 2.
void ThroughputShaper::AdvanceShaperWindow(std::uint32_t t) {
    // Differences of the wrapping clock, so the window keeps moving across a clock wrap.
    while (static_cast<std::int32_t>(t - (startMs + static_cast<std::uint32_t>(secondsUsed) * kSecondMs)) >
           0) {
        ++secondsUsed;
        if (secondsUsed > window) {
            // The window is full: the oldest second is dropped and startMs moves with it, so its
            // volume and its time allowance leave the comparison together.
            for (int i = 1; i < window; ++i) {
                perSecond[i - 1] = perSecond[i];
            }
            perSecond[window - 1] = 0;
            --secondsUsed;
            startMs += kSecondMs;
        }
    }
}

void ThroughputShaper::AddVolume(std::uint32_t sendStartMs, std::int32_t volume) {
    if (active != 1) {
        return;
    }
    std::uint32_t t0 = sendStartMs;
    AdvanceShaperWindow(t0);
    const std::uint32_t now = Now();
    const std::uint32_t end = startMs + static_cast<std::uint32_t>(secondsUsed) * kSecondMs;
    if (static_cast<std::int32_t>(now - end) <= 0) {
        std::uint32_t& entry = perSecond[secondsUsed - 1];
        entry += packetMode != 0 ? 1u : static_cast<std::uint32_t>(volume);
        Trace(kTraceShaper, "Ondr:Cnx AddVolume() %d (Integral second %d is %d octets)", volume, secondsUsed,
              static_cast<int>(entry));
        return;
    }
    // A packet is not split: it counts once, in the second in which its send began.
    if (packetMode != 0) {
        perSecond[secondsUsed - 1] += 1;
        return;
    }

    // The send crossed a second boundary: spread its bytes in proportion to time.
    const double bytesPerMs = static_cast<double>(volume) / static_cast<double>(now - t0);
    std::int64_t left = volume;
    // The rate is cut to whole bytes per millisecond here; what that leaves out stays in left and
    // goes to later seconds.
    const std::int64_t first = static_cast<std::int64_t>(bytesPerMs) *
                               static_cast<std::int64_t>(static_cast<std::int32_t>(end - t0));
    perSecond[secondsUsed - 1] += static_cast<std::uint32_t>(first);
    Trace(kTraceShaper, "Ondr:Cnx AddVolume() (partial #1 at %d is %d octets => %d) total %d ", secondsUsed,
          static_cast<int>(first), static_cast<int>(perSecond[secondsUsed - 1]), volume);
    left -= first;
    t0 += kSecondMs;
    AdvanceShaperWindow(t0);

    const double perFullSecond = bytesPerMs * 1000.0;
    while (static_cast<double>(left) > perFullSecond) {
        const auto part = static_cast<std::int64_t>(perFullSecond);
        // Below one byte a second nothing more can be spread: the rest goes to the current second.
        if (part == 0) {
            break;
        }
        perSecond[secondsUsed - 1] = static_cast<std::uint32_t>(part);
        Trace(kTraceShaper, "Ondr:Cnx AddVolume() (partial #x at %d is %d octets => %d)", secondsUsed,
              static_cast<int>(part), static_cast<int>(perSecond[secondsUsed - 1]));
        left -= part;
        t0 += kSecondMs;
        AdvanceShaperWindow(t0);
    }
    perSecond[secondsUsed - 1] = static_cast<std::uint32_t>(left);
    Trace(kTraceShaper, "Ondr:Cnx AddVolume() (final at %d is %d octets => %d)", secondsUsed,
          static_cast<int>(left), static_cast<int>(perSecond[secondsUsed - 1]));
}

std::uint32_t ThroughputShaper::ExpectedVolume(std::uint32_t now) const {
    const auto elapsed = static_cast<std::int32_t>(now - startMs);
    // Before the window start (it can run ahead after a long send) nothing is due yet.
    if (elapsed <= 0) {
        return 0;
    }
    const double volume = static_cast<double>(elapsed) * ratePerMs;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(volume));
}

std::uint32_t ThroughputShaper::VolumeSent() const {
    std::uint32_t sent = 0;
    for (int i = 0; i < secondsUsed; ++i) {
        sent += perSecond[i];
    }
    return sent;
}

std::int32_t ThroughputShaper::GetDelay() const {
    if (active != 1) {
        return 0;
    }
    const std::uint32_t now = Now();
    const std::uint32_t expected = ExpectedVolume(now);
    const std::uint32_t sent = VolumeSent();
    if (sent > expected) {
        // The excess divided by the rate is the time until the schedule catches up: 12500 sent
        // against 10000 expected at 125 bytes/ms gives 20 ms.
        const std::int32_t delay = SaturatedMs(static_cast<double>(sent - expected) / ratePerMs);
        Trace(kTraceShaper, "Ondr: Cnx dwVolumeSent %d expected %d -> delay %lld µs", static_cast<int>(sent),
              static_cast<int>(expected), static_cast<long long>(delay));
        return delay;
    }
    if (sent == expected) {
        // Exactly on schedule, the wait is the time until one more byte or packet falls due: 2 ms
        // at 500 packets/s, but 0 at 125 bytes/ms because the fraction is cut.
        const std::int32_t delay = SaturatedMs(1.0 / ratePerMs);
        Trace(kTraceShaper, "Ondr:Cnx dwVolumeSent %d expected %d in %lld µs -> Delay %lld(bis)",
              static_cast<int>(sent), static_cast<int>(expected), static_cast<long long>(now),
              static_cast<long long>(delay));
        return delay;
    }
    Trace(kTraceShaper, "Ondr:Cnx dwVolumeSent %d expected %d in %lld µs -> Delay 0", static_cast<int>(sent),
          static_cast<int>(expected), static_cast<long long>(now));
    return 0;
}

// An inactive shaper also returns 0, so a caller must test ShaperIsActive to tell that from having
// no allowance left.
std::uint32_t ThroughputShaper::GetVolume(std::uint32_t maxPacket) const {
    if (active != 1) {
        return 0;
    }
    const std::uint32_t expected = ExpectedVolume(Now());
    const std::uint32_t sent = VolumeSent();
    if (sent > expected) {
        return 0;
    }
    // sent is at most expected here, so this cannot wrap. With 31250 expected and 30000 sent the
    // next send may carry 1250 bytes, or maxPacket if that is smaller.
    std::uint32_t size = expected - sent;
    if (size >= maxPacket) {
        size = maxPacket;
    }
    Trace(kTraceShaper, "Ondr:GetVolume() dwVolumeSent %d expected %d -> %d bytes", static_cast<int>(sent),
          static_cast<int>(expected), static_cast<int>(size));
    return size;
}

} // namespace ondara
