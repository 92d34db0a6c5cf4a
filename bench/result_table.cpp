/*
 * Collects the figures of a benchmark run and turns them into a text table and a JSON file. Add
 * fills a map nested by case, tool, metric and round; Rows walks the known cases over it and works
 * out medians, same-round comparisons and verdicts. Format and WriteJson both take their table
 * from Rows, so the two agree, and the rows are computed anew on each call. A missing figure
 * travels as NaN and becomes "-" in the text and null in the JSON.
 */
#include "bench/result_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace ondara::bench {

namespace {

std::string Number(double v) {
    if (std::isnan(v))
        return "-";
    char text[32];
    const double a = std::fabs(v);
    if (a >= 100000)
        std::snprintf(text, sizeof text, "%.0f", v);
    else if (a >= 100)
        std::snprintf(text, sizeof text, "%.1f", v);
    else
        std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string TargetText(const Target& t) {
    char text[48];
    switch (t.kind) {
    case TargetKind::RatioAtLeast:
        std::snprintf(text, sizeof text, "ratio >= %g", t.value);
        return text;
    case TargetKind::RatioAtMost:
        std::snprintf(text, sizeof text, "ratio <= %g", t.value);
        return text;
    case TargetKind::AbsoluteAtMost:
        std::snprintf(text, sizeof text, "|ondara| <= %g", t.value);
        return text;
    case TargetKind::ExcessAtMost:
        std::snprintf(text, sizeof text, "|ondara|-|peer| <= %g", t.value);
        return text;
    case TargetKind::None:
        break;
    }
    return "";
}

// JSON has no NaN, so a missing figure is written as null.
QJsonValue JsonNumber(double v) {
    return std::isnan(v) ? QJsonValue() : QJsonValue(v);
}

} // namespace

// Calls for the same case, tool and round merge their metrics; a metric given twice for one round
// keeps the later value.
void ResultTable::Add(const std::string& caseName, const std::string& tool, int round,
                      const Metrics& metrics) {
    for (const auto& [name, value] : metrics)
        m_samples[caseName][tool][name][round] = value;
}

// Looks up with find and not with [], which would insert empty entries that Rows and WriteJson
// then take for cases that ran. The pointer refers into m_samples, not to a copy.
const ResultTable::Samples* ResultTable::Find(const std::string& caseName, const std::string& tool,
                                              const std::string& metric) const {
    const auto c = m_samples.find(caseName);
    if (c == m_samples.end())
        return nullptr;
    const auto t = c->second.find(tool);
    if (t == c->second.end())
        return nullptr;
    const auto m = t->second.find(metric);
    return m == t->second.end() ? nullptr : &m->second;
}

// Takes all rounds the tool has, even those another tool missed, so two medians in one row may
// rest on different rounds.
double ResultTable::Median(const std::string& caseName, const std::string& tool,
                           const std::string& metric) const {
    std::vector<double> values;
    if (const Samples* samples = Find(caseName, tool, metric))
        for (const auto& [round, value] : *samples)
            values.push_back(value);
    return Quantile(values, 0.5);
}

ResultTable::Spread ResultTable::SameRound(const std::string& caseName, const std::string& peer,
                                           const std::string& metric,
                                           double (*compare)(double, double)) const {
    // With ours 10, 12, 9, 8 in rounds 1 to 4 and the peer's 5, none, 10, 8, round 2 is left out;
    // the ratios 2, 0.9 and 1 give median 1, lowest 0.9 and highest 2.
    const Samples* ours = Find(caseName, kOndara, metric);
    const Samples* theirs = Find(caseName, peer, metric);
    std::vector<double> values;
    if (ours != nullptr && theirs != nullptr)
        for (const auto& [round, value] : *ours) {
            const auto other = theirs->find(round);
            if (other == theirs->end())
                continue;
            const double v = compare(value, other->second);
            // NaN has no place in an ordering, so it must not reach Quantile; a round where the
            // peer's figure is 0 drops out of the ratios here.
            if (!std::isnan(v))
                values.push_back(v);
        }
    return {Quantile(values, 0.5), Quantile(values, 0.0), Quantile(values, 1.0)};
}

std::vector<ResultTable::Row> ResultTable::Rows() const {
    // This and excess capture nothing, which lets them convert to the plain function pointer
    // SameRound takes.
    const auto ratio = [](double ours, double theirs) {
        return theirs != 0.0 ? ours / theirs : std::numeric_limits<double>::quiet_NaN();
    };
    // Compares distances from zero: ours -3 against the peer's 5 gives -2, so ours is nearer to
    // zero by 2.
    const auto excess = [](double ours, double theirs) { return std::fabs(ours) - std::fabs(theirs); };
    std::vector<Row> rows;
    for (const CaseSpec& spec : AllCases()) {
        // A case without samples gets no rows, so a partial run shows only what it measured.
        if (m_samples.find(spec.name) == m_samples.end())
            continue;
        // A whole program's case has its targets only, no peer.
        const std::vector<std::string> peers = spec.peers.empty() ? std::vector<std::string>{""} : spec.peers;
        for (const std::string& peer : peers) {
            for (const std::string& metric : spec.metrics) {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                // The values follow the order of Row's fields. The four NaNs are ratio, sameRound,
                // sameLow and sameHigh, which stay missing unless something below fills them.
                Row row{spec.name,
                        metric,
                        peer,
                        Median(spec.name, kOndara, metric),
                        Median(spec.name, peer, metric),
                        nan,
                        nan,
                        nan,
                        nan,
                        "",
                        ""};
                // The ratio of the medians is for display and may differ from the judged one: ours
                // 1, 2, 3 against 3, 1, 2 gives 2/2 = 1 here, but a same-round median of 1.5.
                if (!std::isnan(row.ours) && !std::isnan(row.theirs))
                    row.ratio = ratio(row.ours, row.theirs);
                for (const Target& t : spec.targets) {
                    // A target without a peer applies to every peer of the case.
                    if (t.metric != metric || (!t.peer.empty() && t.peer != peer))
                        continue;
                    row.target = TargetText(t);
                    double judged = std::numeric_limits<double>::quiet_NaN();
                    // Fills the row's same-round columns as a side effect and returns the median,
                    // the value to judge.
                    const auto sameRound = [&](double (*compare)(double, double)) {
                        const Spread spread = SameRound(spec.name, peer, metric, compare);
                        row.sameLow = spread.low;
                        row.sameHigh = spread.high;
                        return row.sameRound = spread.median;
                    };
                    switch (t.kind) {
                    case TargetKind::RatioAtLeast:
                    case TargetKind::RatioAtMost:
                        judged = sameRound(ratio);
                        break;
                    case TargetKind::ExcessAtMost:
                        judged = sameRound(excess);
                        break;
                    case TargetKind::AbsoluteAtMost:
                        // Judged on the engine's own median, so it needs no peer and leaves the
                        // same-round columns missing. The sign is ignored: -3 meets a limit of 5.
                        judged = std::fabs(row.ours);
                        break;
                    case TargetKind::None:
                        break;
                    }
                    const bool pass =
                        t.kind == TargetKind::RatioAtLeast ? judged >= t.value : judged <= t.value;
                    // Comparing with NaN is false and would read as MISS, so a missing value is
                    // caught first. A target of kind None ends here as "n/a" too.
                    row.verdict = std::isnan(judged) ? "n/a" : pass ? "PASS" : "MISS";
                }
                rows.push_back(row);
            }
        }
    }
    return rows;
}

std::string ResultTable::Format() const {
    std::string out;
    char line[256];
    // The header and the rows below use the same format string; a changed width must change in
    // both.
    std::snprintf(line, sizeof line, "%-15s %-17s %12s  %-8s %12s %8s %10s %-17s  %-22s %s\n", "case",
                  "metric", "ondara", "peer", "peer value", "ratio", "same-round", " (lowest..highest)",
                  "target", "");
    out += line;
    out += std::string(138, '-') + "\n";
    std::string lastGroup;
    for (const Row& r : Rows()) {
        // Rows come out of Rows grouped by case and then peer, so a change of this key is enough
        // to place the blank line between groups.
        const std::string group = r.caseName + "/" + r.peer;
        if (!lastGroup.empty() && group != lastGroup)
            out += "\n";
        lastGroup = group;
        // Both ends of the spread are set together, so testing the lower one is enough.
        const std::string spread =
            std::isnan(r.sameLow) ? "" : " (" + Number(r.sameLow) + ".." + Number(r.sameHigh) + ")";
        std::snprintf(line, sizeof line, "%-15s %-17s %12s  %-8s %12s %8s %10s %-17s  %-22s %s\n",
                      r.caseName.c_str(), r.metric.c_str(), Number(r.ours).c_str(), r.peer.c_str(),
                      Number(r.theirs).c_str(), Number(r.ratio).c_str(), Number(r.sameRound).c_str(),
                      spread.c_str(), r.target.c_str(), r.verdict.c_str());
        out += line;
    }
    return out + HostLines();
}

std::string ResultTable::HostLines() const {
    std::string out;
    const auto spread = [this](const std::string& caseName, const std::string& metric) {
        std::vector<double> values;
        if (const Samples* samples = Find(caseName, kHost, metric))
            for (const auto& [round, value] : *samples)
                values.push_back(value);
        return Number(Quantile(values, 0.5)) + " (" + Number(Quantile(values, 0.0)) + ".." +
               Number(Quantile(values, 1.0)) + ")";
    };
    for (const CaseSpec& spec : AllCases()) {
        // This metric marks the cases that had a sleeper beside them; with none at all the result
        // stays empty, heading included.
        if (Find(spec.name, kHost, "host_stall_pct") == nullptr)
            continue;
        if (out.empty())
            out = "\nA plain sleeper on a spare CPU beside the pacing tools, waking each millisecond: "
                  "how late the host woke it\n"
                  "(medians of the rounds, lowest..highest; a quiet host wakes it within tens of "
                  "microseconds)\n";
        char line[256];
        std::snprintf(line, sizeof line, "%-15s wake-ups later than 250 us %% %-22s lateness p99 us %s\n",
                      spec.name.c_str(), spread(spec.name, "host_stall_pct").c_str(),
                      spread(spec.name, "host_late_p99_us").c_str());
        out += line;
    }
    return out;
}

bool ResultTable::WriteJson(const std::string& path, int rounds, double seconds,
                            const Machine& machine) const {
    QJsonObject root;
    root["rounds"] = rounds;
    root["seconds_per_run"] = seconds;
    // A negative number stands for an unknown one and is written as null.
    const auto known = [](int n) { return n < 0 ? QJsonValue() : QJsonValue(n); };
    QJsonObject host;
    host["cpu_model"] = QString::fromStdString(machine.cpuModel);
    host["cpu_family"] = known(machine.cpuFamily);
    host["cpu_model_number"] = known(machine.cpuModelNumber);
    host["kernel"] = QString::fromStdString(machine.kernel);
    root["machine"] = host;
    QJsonArray table;
    for (const Row& r : Rows()) {
        QJsonObject o;
        o["case"] = QString::fromStdString(r.caseName);
        o["metric"] = QString::fromStdString(r.metric);
        o["ondara"] = JsonNumber(r.ours);
        o["peer"] = QString::fromStdString(r.peer);
        o["peer_value"] = JsonNumber(r.theirs);
        o["ratio"] = JsonNumber(r.ratio);
        o["same_round"] = JsonNumber(r.sameRound);
        o["same_round_lowest"] = JsonNumber(r.sameLow);
        o["same_round_highest"] = JsonNumber(r.sameHigh);
        o["target"] = QString::fromStdString(r.target);
        o["verdict"] = QString::fromStdString(r.verdict);
        table.append(o);
    }
    root["table"] = table;
    QJsonObject samples;
    for (const auto& [caseName, tools] : m_samples) {
        QJsonObject byTool;
        for (const auto& [tool, metrics] : tools) {
            QJsonObject byMetric;
            for (const auto& [metric, values] : metrics) {
                // The values are in round order but without round numbers: a tool that missed
                // round 2 of 3 has a list of two, so positions need not match between tools.
                QJsonArray list;
                for (const auto& [round, v] : values)
                    list.append(JsonNumber(v));
                byMetric[QString::fromStdString(metric)] = list;
            }
            byTool[QString::fromStdString(tool)] = byMetric;
        }
        samples[QString::fromStdString(caseName)] = byTool;
    }
    root["samples"] = samples;
    // Cases may run more rounds than the run's own number.
    QJsonObject roundsByCase;
    for (const auto& [caseName, tools] : m_samples) {
        // The union over all tools and metrics: one tool with rounds 1 and 2 and another with 2
        // and 3 make three rounds.
        std::set<int> seen;
        for (const auto& [tool, metrics] : tools)
            for (const auto& [metric, values] : metrics)
                for (const auto& [round, v] : values)
                    seen.insert(round);
        roundsByCase[QString::fromStdString(caseName)] = static_cast<int>(seen.size());
    }
    root["rounds_by_case"] = roundsByCase;
    // QSaveFile writes to a temporary file and replaces the target only in commit. An earlier
    // failed write makes commit return false and leaves an existing file as it was, which is why
    // write's own result is not looked at.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

} // namespace ondara::bench
