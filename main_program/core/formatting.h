#pragma once

// Display texts of volumes, rates, durations, law ranges and column titles. Each call returns its
// own string, so engine threads and the UI can format at the same time.

#include "main_program/core/context_image.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

// "999 B", "2.50 MB", "0.98 KiB"; past terabytes "%.1e B" of the count. usedUnit: the
// installation's units (core/units.h).
std::string FormatVolume(std::uint64_t bytes, std::uint32_t usedUnit);
// "5.00 b/s", "12.5 Mb/s"; 1,000 Tb/s and more get no unit.
std::string FormatBitRate(double bitsPerSecond, std::uint32_t usedUnit);
// "99999 p/s" below 100,000, else "1e+05p/s".
std::string FormatPacketRate(double packetsPerSecond);
// "999 ms", "1 s", "1 mn 40 s", "1 h 01 mn", "24 h", ">24h".
std::string FormatDuration(std::uint64_t milliseconds);

// "Range: <min> to <max>", as durations for start-time and delay laws, as volumes for volume laws.
std::string FormatLawRange(const LawParameters& law, LawKind kind, std::uint32_t usedUnit);
// Rewrites the law's description ("Uniform Law\nRange: ..."); an unknown law type leaves it as it is.
void FormatLawTitle(LawDefinition& law, LawKind kind, std::uint32_t usedUnit);

// A column title on one line: a leading line feed is dropped, other line feeds become blanks.
std::string FlattenColumnTitle(std::string_view title);

} // namespace ondara
