#include "tests/support/export_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace ondara::test {

std::vector<std::string> TabFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

std::vector<ExportRow> ExportRows(const std::string& fileText) {
    std::vector<ExportRow> rows;
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        int cnx = 0;
        char protocol[8] = {};
        if (line.rfind("Connection #", 0) != 0 || line.rfind("Connection #i", 0) == 0 ||
            std::sscanf(line.c_str(), "Connection #%d (%7[A-Z])", &cnx, protocol) != 2) {
            continue;
        }
        ExportRow row;
        row.cnx = cnx;
        row.text = line;
        const std::size_t tab = line.find('\t');
        const std::string head = line.substr(0, tab);
        const std::size_t space = head.rfind(' ');
        if (head.back() != ')') {
            row.event = head.substr(space + 1);
        }
        int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, milli = 0;
        if (tab != std::string::npos && std::sscanf(line.c_str() + tab, "\t%d/%d/%d\t%d:%d:%d.%d", &month,
                                                    &day, &year, &hour, &minute, &second, &milli) == 7) {
            row.seconds = hour * 3600.0 + minute * 60.0 + second + milli / 1000.0;
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<ExportRow> EventRows(const std::string& fileText, int cnx) {
    std::vector<ExportRow> rows;
    for (ExportRow& row : ExportRows(fileText)) {
        if (row.cnx == cnx && !row.event.empty()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<double> PeriodicTimes(const std::string& fileText, int cnx) {
    std::vector<double> times;
    for (const ExportRow& row : ExportRows(fileText)) {
        if (row.cnx == cnx && row.event.empty()) {
            double t = row.seconds;
            if (!times.empty() && t < times.back() - 43200) {
                t += 86400;
            }
            times.push_back(t);
        }
    }
    return times;
}

namespace {

// Rows on time vary by a few milliseconds (up to 10 on a loaded machine); a gap this close to a
// whole number of seconds keeps the phase of the ticks.
constexpr double kOnPhase = 0.015;

bool KeepsPhase(double gap, double atLeast) {
    const double whole = std::round(gap);
    return whole >= atLeast && std::abs(gap - whole) <= kOnPhase;
}

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

std::string OneSecondTickFault(const std::vector<double>& times) {
    // An extra row between two rows on time puts them exactly j - i - 1 seconds apart; the margin
    // takes the few milliseconds by which writing rows on time varies.
    constexpr double kMargin = 0.01;
    for (std::size_t i = 0; i < times.size(); ++i) {
        for (std::size_t j = i + 1; j < times.size(); ++j) {
            if (times[j] - times[i] <= static_cast<double>(j - i - 1) + kMargin) {
                return "rows " + std::to_string(i) + " to " + std::to_string(j) +
                       " are more than their ticks";
            }
        }
    }
    // A gap of whole seconds whose later row is on phase with the row after it: that row was not
    // held back, so ticks between went without a row. (A tick held back nearly a second comes
    // just before the next one, and a stall restarts the ticks on a phase of its own.)
    for (std::size_t i = 0; i + 2 < times.size(); ++i) {
        const double gap = times[i + 1] - times[i];
        if (KeepsPhase(gap, 2) && KeepsPhase(times[i + 2] - times[i + 1], 1)) {
            return "rows " + std::to_string(i) + " and " + std::to_string(i + 1) + " are " + Seconds(gap) +
                   " s apart on the same phase: a row is missing";
        }
    }
    // The period: the slope of a run of rows whose gaps are all alike, none held back more than the
    // others. A loaded machine would have to hold each of six rows back by about as much more than
    // the one before to make such a run with another period.
    constexpr double kAlike = 0.015;
    constexpr std::size_t kRunGaps = 6;
    constexpr double kPeriodError = 0.01;
    for (std::size_t i = 0; i + kRunGaps < times.size(); ++i) {
        double least = times[i + 1] - times[i];
        double most = least;
        std::size_t j = i + 1;
        while (j + 1 < times.size()) {
            const double next = times[j + 1] - times[j];
            if (std::max(most, next) - std::min(least, next) > kAlike) {
                break;
            }
            least = std::min(least, next);
            most = std::max(most, next);
            ++j;
        }
        if (j - i >= kRunGaps) {
            const double period = (times[j] - times[i]) / static_cast<double>(j - i);
            if (std::abs(period - 1) > kPeriodError) {
                return "rows " + std::to_string(i) + " to " + std::to_string(j) + " are " + Seconds(period) +
                       " s apart each";
            }
        }
    }
    return {};
}

std::string Listed(const std::vector<double>& times) {
    std::ostringstream text;
    text.precision(3);
    for (double t : times) {
        text << std::fixed << t << ' ';
    }
    return text.str();
}

} // namespace ondara::test
