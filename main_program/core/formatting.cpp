/*
 * Turns byte counts, rates, durations and law parameters into short display texts. Volumes and bit
 * rates are divided by the unit base until they fall below 1,000, and the number of divisions
 * picks the unit word. Law ranges are built from the duration and volume texts, and law titles
 * from the ranges. Nothing is kept between calls.
 */
#include "main_program/core/formatting.h"

#include "common/text_field.h"
#include "main_program/core/law_range.h"
#include "main_program/core/units.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace ondara {

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first pass tries a 64-byte buffer. vsnprintf returns the full length even when it cuts the
// text, so a longer text gets a second pass into a string of exactly that size. A format error
// gives an empty string.
std::string Printf(const char* format, ...) {
    char small[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    // The terminator needs a place too: 63 characters fit, 64 go to the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(n));
    }
    std::string text(static_cast<std::size_t>(n), '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// The number part of a scaled volume or rate: two significant decimals at most.
std::string ScaledNumber(double x) {
    // Each format ends in a blank, so callers append the unit directly.
    if (x < 10.0) {
        return Printf("%1.2f ", x);
    }
    if (x < 100.0) {
        return Printf("%2.1f ", x);
    }
    return Printf("%3.0f ", x);
}

} // namespace

std::string FormatVolume(std::uint64_t bytes, std::uint32_t usedUnit) {
    static constexpr UnitWord kWords[] = {UnitWord::KiloByte, UnitWord::MegaByte, UnitWord::GigaByte,
                                          UnitWord::TeraByte};
    const double base = UnitBase(usedUnit);
    double x = static_cast<double>(bytes);
    int step = 0;
    // The limit stays 1,000 whatever the base is. With base 1,000, 2,500,000 bytes takes two
    // divisions and gives 2.50 with the second word; with base 1,024, 1,000 bytes takes one and
    // gives 0.98.
    while (x >= 1000.0) {
        x /= base;
        ++step;
    }
    // More than four divisions would index past the end of the word table.
    if (step > 4) {
        return Printf("%.1e B", static_cast<double>(bytes));
    }
    std::string text = step == 0 ? Printf("%.0f ", x) : ScaledNumber(x);
    text += step == 0 ? std::string_view("B") : UnitText(kWords[step - 1], usedUnit);
    return text;
}

std::string FormatBitRate(double bitsPerSecond, std::uint32_t usedUnit) {
    static constexpr UnitWord kWords[] = {UnitWord::KiloBitRate, UnitWord::MegaBitRate, UnitWord::GigaBitRate,
                                          UnitWord::TeraBitRate};
    const double base = UnitBase(usedUnit);
    double x = bitsPerSecond;
    int step = 0;
    // An infinite rate would never drop below 1,000; it is past terabits and gets no unit.
    if (std::isinf(x) && x > 0.0) {
        step = 5;
    }
    while (x >= 1000.0 && std::isfinite(x)) {
        x /= base;
        ++step;
    }
    // Unlike a volume, a rate below 1,000 keeps decimals, because it may be fractional.
    std::string text = ScaledNumber(x);
    if (step == 0) {
        text += "b/s";
    } else if (step <= 4) {
        text += UnitText(kWords[step - 1], usedUnit);
    }
    return text;
}

std::string FormatPacketRate(double packetsPerSecond) {
    // This limit also keeps the value within the range of int for the conversion below.
    if (packetsPerSecond < 100000.0) {
        // Truncated like the x86 conversion, which gives INT_MIN for values out of range.
        const int value =
            packetsPerSecond > static_cast<double>(INT_MIN) ? static_cast<int>(packetsPerSecond) : INT_MIN;
        return Printf("%d p/s", value);
    }
    return Printf("%.0ep/s", packetsPerSecond);
}

std::string FormatDuration(std::uint64_t milliseconds) {
    // Every step truncates and returns early: 100,000 ms is 100 s, then 1 minute with 40 s left,
    // "1 mn 40 s".
    if (milliseconds < 1000) {
        return Printf("%d ms", static_cast<int>(milliseconds));
    }
    const std::uint64_t seconds = milliseconds / 1000;
    if (seconds < 60) {
        return Printf("%d s", static_cast<int>(seconds));
    }
    const std::uint64_t minutes = seconds / 60;
    if (minutes < 60) {
        return Printf("%d mn %02d s", static_cast<int>(minutes), static_cast<int>(seconds % 60));
    }
    const std::uint64_t hours = minutes / 60;
    // Compares whole hours, so 24 h 59 mn is still written out and 25 hours is the first to give
    // ">24h".
    if (hours > 24) {
        return ">24h";
    }
    // Seconds are dropped from one hour up: 3,659,000 ms is 60 whole minutes and prints "1 h".
    if (minutes % 60 == 0) {
        return Printf("%d h", static_cast<int>(hours));
    }
    return Printf("%d h %02d mn", static_cast<int>(hours), static_cast<int>(minutes % 60));
}

std::string FormatLawRange(const LawParameters& law, LawKind kind, std::uint32_t usedUnit) {
    const std::uint64_t minimum = LawMinimum(law);
    const std::uint64_t maximum = LawMaximum(law);
    std::string low;
    std::string high;
    switch (kind) {
    case kLawKindStartTime:
    case kLawKindDelay:
        low = FormatDuration(minimum);
        high = FormatDuration(maximum);
        break;
    case kLawKindVolume:
        low = FormatVolume(minimum, usedUnit);
        high = FormatVolume(maximum, usedUnit);
        break;
    }
    return "Range: " + low + " to " + high;
}

void FormatLawTitle(LawDefinition& law, LawKind kind, std::uint32_t usedUnit) {
    const char* name = nullptr;
    switch (law.parameters.type) {
    case kLawUniform:
        name = "Uniform Law\n";
        break;
    case kLawExponential:
        name = "Exponential Law\n";
        break;
    case kLawPareto:
        name = "Pareto Law\n";
        break;
    case kLawGauss:
        name = "Gauss Law\n";
        break;
    default:
        return;
    }
    // The name ends in a line feed, which puts the range on the second line of the description.
    CopyText(law.description, name + FormatLawRange(law.parameters, kind, usedUnit));
}

std::string FlattenColumnTitle(std::string_view title) {
    const std::size_t first = title.find('\n');
    if (first == std::string_view::npos) {
        return std::string(title);
    }
    if (first == 0) {
        return std::string(title.substr(1));
    }
    // "Rate\nMb/s" becomes "Rate Mb/s".
    std::string flat(title);
    for (char& c : flat) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return flat;
}

} // namespace ondara
