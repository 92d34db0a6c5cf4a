#pragma once

// Blocking-style reads and writes on non-blocking sockets: each waits in poll for the socket,
// an optional stop event and an optional deadline, and looks at both before every read and write,
// so no transfer outlives them, not even one whose peer never lets it wait.

#include "platform/unique_fd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ondara::platform::rpc {

enum class IoResult { kOk, kClosed, kError, kStopped, kTimeout };

using IoClock = std::chrono::steady_clock;

struct IoLimits {
    int stopFd = -1;                             // readable once a stop is requested; -1: none
    std::optional<IoClock::time_point> deadline; // none: wait without limit
    // While stopping, a transfer may still finish until this steady-clock time in nanoseconds
    // (a reply of a call in progress), stored before the stop event is set. Null: a stop ends
    // the transfer at once.
    const std::atomic<std::int64_t>* stopDeadlineNs = nullptr;
    // Readable once the transfer's own call is no longer wanted: it ends at once. -1: none.
    int callStopFd = -1;
};

IoResult ReadExact(int fd, void* buffer, std::size_t count, const IoLimits& limits);

// What a read took from the socket: its bytes, and the receive calls that brought them.
struct ReadCount {
    std::size_t bytes = 0;
    std::size_t receives = 0;
};

// Reads at least `minimum` bytes and as many more as are waiting, up to `capacity`: a peer that
// sends a lot in small pieces is read in large blocks. `count` adds what was read, whatever ends it.
IoResult ReadAtLeast(int fd, void* buffer, std::size_t minimum, std::size_t capacity, const IoLimits& limits,
                     ReadCount& count);
IoResult WriteAll(int fd, const void* buffer, std::size_t count, const IoLimits& limits);

// Connects to a numeric IPv4 or IPv6 address (never resolves a name).
IoResult ConnectNumeric(const std::string& host, std::uint16_t port, UniqueFd& socket,
                        const IoLimits& limits);

} // namespace ondara::platform::rpc
