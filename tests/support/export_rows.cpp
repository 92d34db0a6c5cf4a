#include "tests/support/export_rows.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace ondara::test {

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

std::string OneSecondTickFault(const std::vector<double>& times) {
    // An extra row between two rows on time puts them exactly j - i - 1 seconds apart; the margin
    // takes the few milliseconds by which writing rows on time varies.
    constexpr double kMargin = 0.01;
    for (std::size_t i = 0; i < times.size(); ++i) {
        for (std::size_t j = i + 1; j < times.size(); ++j) {
            if (times[j] - times[i] <= static_cast<double>(j - i - 1) + kMargin) {
                return "rows " + std::to_string(i) + " to " + std::to_string(j) + " are more than their ticks";
            }
        }
    }
    if (times.size() < 3) {
        return {};
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(times[i] - times[i - 1]);
    }
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    const double middle = gaps[gaps.size() / 2];
    if (middle < 0.9 || middle > 1.1) {
        return "the middle gap is " + std::to_string(middle) + " s";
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
