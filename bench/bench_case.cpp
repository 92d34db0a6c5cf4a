/*
 * Holds the table of benchmark cases and turns captured datagram times into the figures that
 * pacing and turnaround are judged by. A case is looked up by name, and a case under load is
 * mapped to the name that the engine and the peers run. After a round, a tool's datagrams go to
 * one of the two analyses, which sorts them by time, leaves out the unsettled start and writes
 * quantiles into the caller's metrics. With too little data an analysis returns early and leaves
 * its keys unset rather than zero. The case table is the only lasting state and is constant.
 */
#include "bench/bench_case.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace ondara::bench {

namespace {

// Taken off both ends of the capture: 3 s of traffic keeps about 2.4 s, and anything shorter than
// 600 ms keeps nothing.
constexpr std::int64_t kTrimNs = 300'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;
// Compared with the span left after trimming, so the traffic must last at least 1.1 s in all to
// give figures.
constexpr double kMinSpanSeconds = 0.5;

} // namespace

// Built on the first call and kept until the program ends, so callers may hold pointers to its
// entries, as FindCase and RunAll do. The order here is also the order in which a round runs the
// cases.
const std::vector<CaseSpec>& AllCases() {
    // Entries without field names depend on the order of CaseSpec's members and keep the default
    // rounds. A packetRate above zero does more than set the expected gap: it also makes RunRound
    // start the case's tools at the same time.
    static const std::vector<CaseSpec> cases = {
        {"udp64",
         "UDP 64 B, no delay",
         {"iperf3"},
         {"pps", "loss_pct", "cpu_s_per_gb", "rss_mb"},
         {{"pps", TargetKind::RatioAtLeast, 2.0}}},
        {"udp1472",
         "UDP 1,472 B, no delay",
         {"iperf3"},
         {"pps", "loss_pct", "cpu_s_per_gb", "rss_mb"},
         {{"pps", TargetKind::RatioAtLeast, 2.0}}},
        {"tcp1460",
         "TCP 1,460 B, 64 KiB buffers",
         {"iperf3"},
         {"gbps", "cpu_s_per_gb", "rss_mb"},
         {{"gbps", TargetKind::RatioAtLeast, 4.0}}},
        {.name = "tcp65535",
         .title = "TCP 65,535 B, 64 KiB buffers",
         .peers = {"iperf3"},
         .metrics = {"gbps", "cpu_s_per_gb", "rss_mb"},
         .targets = {{"gbps", TargetKind::RatioAtLeast, 1.05},
                     {"cpu_s_per_gb", TargetKind::RatioAtMost, 1.0}},
         .rounds = 9},
        {.name = "pace1ms",
         .title = "UDP 512 B every 1 ms",
         .peers = {"iperf3", "itg"},
         .metrics = {"rate_err_pct", "gap_err_p50_us", "gap_err_p99_us", "cpu_s_per_gb", "rss_mb"},
         .targets = {{"rate_err_pct", TargetKind::AbsoluteAtMost, 0.5},
                     {"gap_err_p99_us", TargetKind::RatioAtMost, 1.0, "iperf3"},
                     {"cpu_s_per_gb", TargetKind::RatioAtMost, 1.2, "iperf3"}},
         .packetRate = 1000.0,
         .rounds = 9},
        {.name = "rate10k",
         .title = "UDP 512 B at 10,000 packets/s",
         .peers = {"iperf3", "itg"},
         .metrics = {"rate_err_pct", "per_ms_p1", "per_ms_p50", "per_ms_p99", "per_ms_exact_pct",
                     "cpu_s_per_gb", "rss_mb"},
         .targets = {{"rate_err_pct", TargetKind::AbsoluteAtMost, 0.5}},
         .packetRate = 10000.0},
        {.name = "pace1ms_load",
         .title = "UDP 512 B every 1 ms, under a build-like load at twice the cores",
         .peers = {"iperf3", "itg"},
         .metrics = {"rate_err_pct", "gap_err_p50_us", "gap_err_p99_us", "cpu_s_per_gb", "load_avg"},
         .targets = {{"rate_err_pct", TargetKind::ExcessAtMost, 0.1, "iperf3"},
                     {"gap_err_p99_us", TargetKind::RatioAtMost, 1.0, "iperf3"}},
         .packetRate = 1000.0,
         .underLoad = true,
         .rounds = 9},
        {.name = "rate10k_load",
         .title = "UDP 512 B at 10,000 packets/s, under a build-like load at twice the cores",
         .peers = {"iperf3", "itg"},
         .metrics = {"rate_err_pct", "per_ms_p1", "per_ms_p50", "per_ms_p99", "per_ms_exact_pct", "load_avg"},
         .targets = {{"rate_err_pct", TargetKind::ExcessAtMost, 0.1, "iperf3"}},
         .packetRate = 10000.0,
         .underLoad = true},
        {"echo",
         "UDP Echoer turnaround, 64 B ping-pong",
         {"sockperf"},
         {"turn_p50_us", "turn_p99_us", "rss_mb"},
         {{"turn_p50_us", TargetKind::RatioAtMost, 1.1}}},
        {"udp64cap",
         "UDP 64 B receive capacity: the highest rate taken with under 1 % loss, default buffers",
         {"iperf3"},
         {"capacity_pps", "loss_pct", "sender_limited"},
         {{"capacity_pps", TargetKind::RatioAtLeast, 2.0}}},
        {.name = "idle_main",
         .title = "OndaraV2 idle on its first tab for 30 s, offscreen",
         .peers = {},
         .metrics = {"cpu_pct", "rss_mb"},
         .targets = {{"cpu_pct", TargetKind::AbsoluteAtMost, 1.0},
                     {"rss_mb", TargetKind::AbsoluteAtMost, 120.0}},
         .program = true},
        {.name = "idle_auto",
         .title = "Automation idle with one scenario open for 30 s, offscreen",
         .peers = {},
         .metrics = {"cpu_pct", "rss_mb"},
         .targets = {{"cpu_pct", TargetKind::AbsoluteAtMost, 1.0},
                     {"rss_mb", TargetKind::AbsoluteAtMost, 100.0}},
         .program = true},
        {.name = "start_offscreen",
         .title = "OndaraV2 start-up to its shown main window, offscreen",
         .peers = {},
         .metrics = {"start_s"},
         .targets = {{"start_s", TargetKind::AbsoluteAtMost, 1.0}},
         .program = true},
        {.name = "start_xvfb",
         .title = "OndaraV2 start-up to its shown main window, on Xvfb",
         .peers = {},
         .metrics = {"start_s"},
         .targets = {{"start_s", TargetKind::AbsoluteAtMost, 1.0}},
         .program = true},
        {.name = "gui_load",
         .title = "OndaraV2, 16 UDP senders at full rate to 16 receivers, every tab shown in turn",
         .peers = {},
         .metrics = {"gui_cpu_pct", "process_cpu_pct", "rss_mb", "cnx_exporting"},
         .targets = {{"gui_cpu_pct", TargetKind::AbsoluteAtMost, 10.0},
                     {"rss_mb", TargetKind::AbsoluteAtMost, 200.0}},
         .program = true},
    };
    return cases;
}

// Strips the suffix only when the case is marked as under load, so "pace1ms_load" (12 characters)
// becomes "pace1ms" (7). The result is compared with fixed names in the bench's main program, so a
// loaded case must be named after its quiet twin plus this suffix.
std::string RunnableCase(const CaseSpec& spec) {
    constexpr std::string_view kLoadSuffix = "_load";
    if (spec.underLoad && spec.name.ends_with(kLoadSuffix))
        return spec.name.substr(0, spec.name.size() - kLoadSuffix.size());
    return spec.name;
}

// Matches the whole name exactly. Null means an unknown case, which makes ParseOptions refuse the
// command line.
const CaseSpec* FindCase(const std::string& name) {
    for (const CaseSpec& c : AllCases())
        if (c.name == name)
            return &c;
    return nullptr;
}

// Interpolates between the two nearest ranks. For 10, 20, 30, 40 and q = 0.5 the position is 1.5,
// so the result is 20 + 10 * 0.5 = 25. The caller's original order is lost, and q must lie within
// 0..1 or the index leaves the vector.
double Quantile(std::vector<double>& values, double q) {
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(std::floor(position));
    // At q = 1 low is already the last index; the clamp keeps high inside the vector.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

// Works on arrival times only, in nanoseconds. packetRate is a divisor and must be above zero.
void AnalysePacing(const std::vector<CapturedDatagram>& seen, double packetRate, bool perMillisecond,
                   Metrics& metrics) {
    std::vector<std::int64_t> times;
    for (const CapturedDatagram& d : seen)
        if (d.towardsPort)
            times.push_back(d.timeNs);
    // The trimming by front and back, and the gaps between neighbours, need time order.
    std::sort(times.begin(), times.end());
    if (times.size() < 3)
        return;
    const std::int64_t from = times.front() + kTrimNs;
    const std::int64_t to = times.back() - kTrimNs;
    std::vector<std::int64_t> kept;
    for (std::int64_t t : times)
        if (t >= from && t <= to)
            kept.push_back(t);
    if (kept.size() < 3)
        return;
    const double span = static_cast<double>(kept.back() - kept.front()) / 1e9;
    // Too short a run (the smoke run) has no rate worth showing.
    if (span < kMinSpanSeconds)
        return;
    // n datagrams enclose n - 1 gaps: 2,001 datagrams over 2 s make 1,000 per second, not 1,000.5.
    const double rate = static_cast<double>(kept.size() - 1) / span;
    // Signed: 995 per second against 1,000 asked for gives -0.5.
    metrics["rate_err_pct"] = (rate / packetRate - 1.0) * 100.0;
    metrics["achieved_pps"] = rate;
    // The ideal gap, 1,000,000 ns at 1,000 packets/s. A gap of 1,030,000 ns or of 970,000 ns then
    // counts as an error of 30 us, early and late alike.
    const double gapNs = 1e9 / packetRate;
    std::vector<double> errors;
    errors.reserve(kept.size());
    for (std::size_t i = 1; i < kept.size(); ++i)
        errors.push_back(std::fabs(static_cast<double>(kept[i] - kept[i - 1]) - gapNs) / 1000.0);
    metrics["gap_err_p50_us"] = Quantile(errors, 0.5);
    metrics["gap_err_p99_us"] = Quantile(errors, 0.99);
    if (!perMillisecond)
        return;
    const std::int64_t first = kept.front();
    // Whole milliseconds only. The datagrams in the last, partial one get an index equal to slots
    // and are skipped below, since a part-filled slot would look like a shortfall.
    const auto slots = static_cast<std::size_t>((kept.back() - first) / kNsPerMs);
    if (slots == 0)
        return;
    // Starts at zero so that a millisecond without arrivals still counts and pulls the low
    // quantiles down.
    std::vector<double> perMs(slots, 0.0);
    for (std::int64_t t : kept) {
        const auto slot = static_cast<std::size_t>((t - first) / kNsPerMs);
        if (slot < slots)
            perMs[slot] += 1.0;
    }
    // 10 for 10,000 packets/s. Rounding gives a whole number, so comparing it for equality with
    // the counts, which are sums of 1.0, is exact.
    const double expected = std::round(packetRate / 1000.0);
    const auto exact = std::count(perMs.begin(), perMs.end(), expected);
    metrics["per_ms_exact_pct"] = 100.0 * static_cast<double>(exact) / static_cast<double>(slots);
    metrics["per_ms_p1"] = Quantile(perMs, 0.01);
    metrics["per_ms_p50"] = Quantile(perMs, 0.5);
    metrics["per_ms_p99"] = Quantile(perMs, 0.99);
}

void AnalyseTurnaround(const std::vector<CapturedDatagram>& seen, Metrics& metrics) {
    // A copy, because the caller's capture is const and the pairing below needs time order.
    std::vector<CapturedDatagram> ordered = seen;
    std::sort(ordered.begin(), ordered.end(),
              [](const CapturedDatagram& a, const CapturedDatagram& b) { return a.timeNs < b.timeNs; });
    std::vector<double> turns;
    // Arrival time of the datagram still waiting for an answer, or -1 when there is none.
    std::int64_t pending = -1;
    for (const CapturedDatagram& d : ordered) {
        if (d.towardsPort) {
            // A newer arrival replaces an unanswered one. With arrivals at 100 and 150 us and
            // departures at 180 and 190 us, the only turn is 30 us; the second departure has no
            // arrival left and is ignored.
            pending = d.timeNs;
        } else if (pending >= 0) {
            turns.push_back(static_cast<double>(d.timeNs - pending) / 1000.0);
            pending = -1;
        }
    }
    // The turns are still in time order here, so cutting from the front removes the earliest 5 %:
    // 10 of 200, none below 20. This has to come before Quantile, which sorts them by length.
    if (turns.size() < 10)
        return;
    // The first exchanges wake caches and threads up.
    turns.erase(turns.begin(), turns.begin() + static_cast<std::ptrdiff_t>(turns.size() / 20));
    // Counts the turns left after the cut, the same ones the quantiles use.
    metrics["echoes"] = static_cast<double>(turns.size());
    metrics["turn_p50_us"] = Quantile(turns, 0.5);
    metrics["turn_p99_us"] = Quantile(turns, 0.99);
}

} // namespace ondara::bench
