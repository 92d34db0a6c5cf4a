#pragma once

// The benchmark's cases, their targets, and the analysis of the loopback captures that measures
// pacing and turnaround the same way for every tool.

#include "bench/engine_cases.h"
#include "bench/lo_capture.h"

#include <string>
#include <vector>

namespace ondara::bench {

enum class TargetKind {
    None,
    RatioAtLeast,   // ondara / peer >= value
    RatioAtMost,    // ondara / peer <= value
    AbsoluteAtMost, // |ondara| <= value, whatever the peer does
    ExcessAtMost,   // |ondara| - |peer| <= value, in the metric's unit
};

struct Target {
    std::string metric;
    TargetKind kind = TargetKind::None;
    double value = 0.0;
    std::string peer; // the only peer the target is measured against; empty: every peer
};

inline constexpr int kDefaultRounds = 5;

struct CaseSpec {
    std::string name;
    std::string title;
    std::vector<std::string> peers;   // iperf3, itg, sockperf
    std::vector<std::string> metrics; // in the table's order
    std::vector<Target> targets;
    double packetRate = 0.0; // pacing cases: the packets/s asked for
    bool program = false;    // a whole program measured by ondara_bench_gui, against targets only
    bool underLoad = false;  // run while the bench's own background load runs (BackgroundLoad)
    // The rounds a run gives the case unless --rounds says otherwise: more for the cases whose
    // figures swing with what the host does from round to round, so that their medians settle.
    int rounds = kDefaultRounds;
};

// The case an engine or a peer runs: a case under load runs its quiet twin.
std::string RunnableCase(const CaseSpec& spec);

const std::vector<CaseSpec>& AllCases();
const CaseSpec* FindCase(const std::string& name);

// Rate error and inter-arrival gap error against 1/packetRate, from the datagrams sent towards
// the port; the first and last 300 ms are left out. perMillisecond adds how many datagrams fall
// into each millisecond.
void AnalysePacing(const std::vector<CapturedDatagram>& seen, double packetRate, bool perMillisecond,
                   Metrics& metrics);

// Turnaround: from each datagram arriving for the port to the next one leaving it.
void AnalyseTurnaround(const std::vector<CapturedDatagram>& seen, Metrics& metrics);

// The q-quantile (0..1) of values (sorted in place); NaN when empty.
double Quantile(std::vector<double>& values, double q);

} // namespace ondara::bench
