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

// Why rows meant for a one-second tick cannot come from it, or empty when they can. A tick may
// come late, and one held back past the next restarts the schedule from itself (a timer's missed
// ticks are not made up), so no single gap is bounded; what holds however loaded the machine is:
// the ticks after a row are each at least a second later and a row comes less than a second
// after its tick, so rows i and j are more than j - i - 1 seconds apart (a row written outside a
// tick, or twice for one tick, breaks this when the rows around it are on time), and most gaps
// are the period itself (a period of two seconds or of half a second is seen there).
std::string OneSecondTickFault(const std::vector<double>& times);

// The times as text, for a failure message.
std::string Listed(const std::vector<double>& times);

} // namespace ondara::test
