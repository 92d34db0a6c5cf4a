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

// The times of one connection's periodic rows, in seconds; a run across midnight stays in order.
std::vector<double> PeriodicTimes(const std::string& fileText, int cnx);

// How far rows meant for a one-second schedule stray from it: the lateness of the latest row
// against the row held back least. A loaded machine delays a tick without moving the ones after
// it, so this stays under a second; a missing row puts every later row a whole second late, an
// extra one every earlier row.
double ScheduleSpread(const std::vector<double>& times);

// The times as text, for a failure message.
std::string Listed(const std::vector<double>& times);

} // namespace ondara::test
