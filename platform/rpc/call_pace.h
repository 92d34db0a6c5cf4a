#pragma once

// Tells the callers that call back to back (more than a number of calls in a second) from the
// others, so that the places kept for the others are never all taken by them. A caller is its
// process, however many connections it opens one after the other or at once.

#include <array>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace ondara::platform::rpc {

struct Caller {
    // A process: its pid and its start time, so a later process given the same pid is another
    // caller. Where the process is not known: one connection (pid 0 and the connection's number).
    pid_t pid = 0;
    std::uint64_t instance = 0;
    auto operator<=>(const Caller&) const = default;
};

class CallPace final {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallPace(int backToBackCalls) : m_backToBackCalls(backToBackCalls) {}

    // Counts a call of `caller` made at `now`; true when it is more than backToBackCalls in the
    // second that began with the first of them.
    bool BackToBack(const Caller& caller, Clock::time_point now);
    // The processes that called last, the latest first: where a new connection's caller is most
    // likely found.
    std::vector<pid_t> RecentProcesses() const;
    // A caller for one connection whose process is not known.
    Caller ConnectionCaller();

private:
    struct Second {
        Clock::time_point start;
        int calls = 0;
    };

    mutable std::mutex m_mutex;
    const int m_backToBackCalls;
    std::map<Caller, Second> m_seconds;
    // Past this many callers, those whose second has ended are forgotten.
    std::size_t m_forgetAt = 64;
    std::array<pid_t, 8> m_recent{};
    std::uint64_t m_nextConnection = 1;
};

} // namespace ondara::platform::rpc
