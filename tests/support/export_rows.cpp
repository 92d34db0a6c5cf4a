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

double ScheduleSpread(const std::vector<double>& times) {
    if (times.empty()) {
        return 0;
    }
    std::vector<double> lateness;
    for (std::size_t i = 0; i < times.size(); ++i) {
        lateness.push_back(times[i] - times.front() - static_cast<double>(i));
    }
    const auto [least, most] = std::minmax_element(lateness.begin(), lateness.end());
    return *most - *least;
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
