#pragma once

// The rounds' figures per case, tool and metric; the table of medians with the ratio
// ondara/peer and PASS/MISS beside each target, and the same as a JSON file. A target against a
// peer is judged round by round: the median over the rounds of the engine's figure against the
// peer's of the same round (shown as "same-round", with the lowest and highest of the rounds
// beside it), so that what the host did to one round weighs on both sides of the comparison.

#include "bench/bench_case.h"
#include "bench/machine.h"

#include <map>
#include <string>
#include <vector>

namespace ondara::bench {

inline constexpr char kOndara[] = "ondara";
// The plain sleeper beside the pacing tools (HostWakeups): shown below the table, judged on nothing.
inline constexpr char kHost[] = "host";

class ResultTable final {
public:
    void Add(const std::string& caseName, const std::string& tool, int round, const Metrics& metrics);
    // NaN when the tool has no figure for the metric.
    double Median(const std::string& caseName, const std::string& tool, const std::string& metric) const;

    // One line per case, peer and metric; then, for the cases with a sleeper beside them, what the
    // host did to its wake-ups.
    std::string Format() const;
    bool WriteJson(const std::string& path, int rounds, double seconds, const Machine& machine) const;

private:
    struct Row {
        std::string caseName, metric, peer;
        double ours, theirs, ratio;
        double sameRound;         // what the target is judged on
        double sameLow, sameHigh; // its spread over the rounds
        std::string target, verdict;
    };
    // A same-round comparison over the rounds: its median and spread (NaN when no round has both).
    struct Spread {
        double median, low, high;
    };
    using Samples = std::map<int, double>; // by round
    std::vector<Row> Rows() const;
    std::string HostLines() const;
    const Samples* Find(const std::string& caseName, const std::string& tool,
                        const std::string& metric) const;
    // compare(ours, theirs) over the rounds both tools have.
    Spread SameRound(const std::string& caseName, const std::string& peer, const std::string& metric,
                     double (*compare)(double, double)) const;

    std::map<std::string, std::map<std::string, std::map<std::string, Samples>>> m_samples;
};

} // namespace ondara::bench
