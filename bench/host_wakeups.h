#pragma once

// What the host does to a sleeping thread while the pacing tools run: a plain sleeper on a CPU
// none of them uses wakes 100 microseconds into each millisecond, as a paced sender does, without
// any spin, and notes how late each wake-up came. A hypervisor that is slow to run an idle virtual
// CPU again shows here the same as in every tool, so a round's pacing figures can be read against
// what the host allowed.

#include "bench/engine_cases.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ondara::bench {

class HostWakeups final {
public:
    // Wake-ups later than this are beyond any spin tail a paced sender spends: only the host decides
    // them.
    static constexpr std::int64_t kStallNs = 250'000;

    // cpu -1: on whichever CPU the scheduler picks.
    explicit HostWakeups(int cpu);
    ~HostWakeups();
    HostWakeups(const HostWakeups&) = delete;
    HostWakeups& operator=(const HostWakeups&) = delete;

    // Stops the sleeper and adds host_late_p50_us, host_late_p99_us and host_stall_pct (the share of
    // wake-ups later than kStallNs).
    void Finish(Metrics& metrics);

private:
    void Run(int cpu);
    void Stop();

    std::atomic<bool> m_stop{false};
    std::vector<std::int64_t> m_lateNs; // the sleeper's own until joined
    std::thread m_thread;
};

} // namespace ondara::bench
