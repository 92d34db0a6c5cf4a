/*
 * Runs a thread that sleeps to the same phase of a millisecond over and over and records how far
 * past that moment it woke. The constructor starts it; Finish joins it before reading the samples,
 * which is why the vector needs no lock. The destructor stops it as well, in case Finish was not
 * called.
 */
#include "bench/host_wakeups.h"

#include "bench/bench_case.h"

#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>

namespace ondara::bench {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kPhaseNs = 100'000;

std::int64_t Now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

HostWakeups::HostWakeups(int cpu) {
    m_lateNs.reserve(16384);
    m_thread = std::thread([this, cpu] { Run(cpu); });
}

HostWakeups::~HostWakeups() {
    Stop();
}

void HostWakeups::Run(int cpu) {
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }
    // The slack a paced sender sets: the wake-up is the host's alone.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    while (!m_stop.load(std::memory_order_relaxed)) {
        const std::int64_t now = Now();
        // At now = 5,000,300 the due time is 6,100,000. A wake-up that overruns a whole period
        // gives one sample, because the next due time is taken from the clock and not from the
        // last one.
        const std::int64_t due = (now / kNsPerMs + 1) * kNsPerMs + kPhaseNs;
        const std::int64_t wait = due - now;
        timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
        ::ppoll(nullptr, 0, &timeout, nullptr);
        m_lateNs.push_back(Now() - due);
    }
}

void HostWakeups::Stop() {
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

void HostWakeups::Finish(Metrics& metrics) {
    Stop();
    // With no samples the metrics stay untouched, and the share below cannot divide by zero.
    if (m_lateNs.empty())
        return;
    std::vector<double> late;
    late.reserve(m_lateNs.size());
    std::size_t stalls = 0;
    for (const std::int64_t ns : m_lateNs) {
        late.push_back(static_cast<double>(ns) / 1000.0);
        if (ns > kStallNs)
            ++stalls;
    }
    metrics["host_late_p50_us"] = Quantile(late, 0.5);
    metrics["host_late_p99_us"] = Quantile(late, 0.99);
    metrics["host_stall_pct"] = 100.0 * static_cast<double>(stalls) / static_cast<double>(m_lateNs.size());
}

} // namespace ondara::bench
