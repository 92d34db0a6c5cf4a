#pragma once

// The rounds' figures per case, tool and metric; the table of medians with the ratio
// ondara/peer and PASS/MISS beside each target, and the same as a JSON file.

#include "bench/bench_case.h"

#include <map>
#include <string>
#include <vector>

namespace ondara::bench {

inline constexpr char kOndara[] = "ondara";

class ResultTable final {
public:
    void Add(const std::string& caseName, const std::string& tool, const Metrics& metrics);
    // NaN when the tool has no figure for the metric.
    double Median(const std::string& caseName, const std::string& tool, const std::string& metric) const;

    // One line per case, peer and metric.
    std::string Format() const;
    bool WriteJson(const std::string& path, int rounds, double seconds) const;

private:
    struct Row {
        std::string caseName, metric, peer;
        double ours, theirs, ratio;
        std::string target, verdict;
    };
    std::vector<Row> Rows() const;

    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<double>>>> m_samples;
};

} // namespace ondara::bench
