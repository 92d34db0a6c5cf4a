#pragma once

#include <string>
#include <vector>

namespace ondara::test {

// One data row of an export file.
struct ExportRow {
    int cnx = 0;
    std::string event;  // "START", "END", "ERROR" or empty for a periodic row
    double seconds = 0; // the time of day
    std::string text;
};

std::vector<ExportRow> ExportRows(const std::string& fileText);
// The START, END and ERROR rows of connection cnx (1 for #01), in file order.
std::vector<ExportRow> EventRows(const std::string& fileText, int cnx);

// A row's (or a title line's) tab-separated fields.
std::vector<std::string> TabFields(const std::string& line);

// The times of one connection's periodic rows, in seconds; a run across midnight stays in order.
std::vector<double> PeriodicTimes(const std::string& fileText, int cnx);

// Why rows meant for a one-second tick cannot come from it, or empty when they can. Each row comes
// from a tick of a timer that keeps its schedule: a loaded machine only delays a tick, and one
// held back past the next restarts the schedule from itself (missed ticks are not made up), so no
// single gap is bounded. Faults still show:
// - a row between ticks, or two for one tick: rows i and j no more than j - i - 1 seconds apart;
// - a tick without a row: a gap of whole seconds between rows that keep their phase;
// - a period off by more than 1 %: the slope of a run of rows none of which was held back more
//   than the others.
std::string OneSecondTickFault(const std::vector<double>& times);

// The times as text, for a failure message.
std::string Listed(const std::vector<double>& times);

} // namespace ondara::test
