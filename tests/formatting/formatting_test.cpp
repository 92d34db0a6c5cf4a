/*
 * Pins the texts the program shows for volumes, rates, durations, traffic laws and column titles,
 * and scans the string table for unwanted words. Most tests are tables of an input and its exact
 * text, with values chosen on both sides of a limit where the form changes. The tests build on one
 * another: the law ranges are checked first as plain numbers, then as text in the unit of their
 * table, and last as the description written into a law definition.
 */
#include "common/text_field.h"
#include "main_program/core/formatting.h"
#include "main_program/core/law_range.h"
#include "main_program/core/units.h"
#include "main_program/resources/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <string>

namespace ondara {
namespace {

// Zero means decimal units with a base of 1000; any other value, up to the largest, means binary
// units with a base of 1024.
TEST(UnitsTest, AnyNonZeroValueSelectsTheBinaryWords) {
    struct Case {
        UnitWord word;
        const char* decimal;
        const char* binary;
    };
    const Case cases[] = {
        {UnitWord::KiloBitRate, "kb/s", "Kib/s"}, {UnitWord::MegaBitRate, "Mb/s", "Mib/s"},
        {UnitWord::GigaBitRate, "Gb/s", "Gib/s"}, {UnitWord::TeraBitRate, "Tb/s", "Tib/s"},
        {UnitWord::KiloByte, "kB", "KiB"},        {UnitWord::MegaByte, "MB", "MiB"},
        {UnitWord::GigaByte, "GB", "GiB"},        {UnitWord::TeraByte, "TB", "TiB"},
    };
    for (const std::uint32_t unit : {0u, 1u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(UnitBase(unit), unit == 0 ? 1000.0 : 1024.0);
        for (const Case& c : cases) {
            EXPECT_EQ(UnitText(c.word, unit), unit == 0 ? c.decimal : c.binary) << unit;
        }
    }
}

// Three digits are shown: two decimals below 10, one below 100, then none. The step to the next
// unit comes at powers of 1000 even for binary units, so 1000 bytes give 1000 / 1024 = 0.98 KiB.
// From 10^15 on there is no larger word, and the value falls back to bytes with an exponent. Just
// below that, 999.999... TB rounds up to 1000 TB.
TEST(UnitsTest, FormatVolume) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t unit;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "0 B"},
        {0, 1, "0 B"},
        {999, 0, "999 B"},
        {999, 1, "999 B"},
        {1000, 0, "1.00 kB"},
        {1000, 1, "0.98 KiB"},
        {2048, 1, "2.00 KiB"},
        {2048, 0, "2.05 kB"},
        {12345, 0, "12.3 kB"},
        {123456, 0, "123 kB"},
        {2500000, 0, "2.50 MB"},
        {2500000, 1, "2.38 MiB"},
        {3000000000, 0, "3.00 GB"},
        {1000000000000, 0, "1.00 TB"},
        {999999999999999, 0, "1000 TB"},
        {1000000000000000, 0, "1.0e+15 B"},
        {1099511627776000, 1, "1.1e+15 B"},
        {UINT64_MAX, 0, "1.8e+19 B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVolume(c.bytes, c.unit), c.expected) << c.bytes << " unit " << c.unit;
    }
}

// Unlike volumes, rates below 1000 carry decimals, and a rate of 10^15 or more is still scaled but
// has no unit word, which leaves the space at the end of the text.
TEST(UnitsTest, FormatBitRate) {
    struct Case {
        double rate;
        std::uint32_t unit;
        const char* expected;
    };
    const Case cases[] = {
        {-1.0, 0, "-1.00 b/s"},    {0.0, 0, "0.00 b/s"},
        {5.0, 0, "5.00 b/s"},      {42.0, 0, "42.0 b/s"},
        {999.0, 0, "999 b/s"},     {1000.0, 0, "1.00 kb/s"},
        {1000.0, 1, "0.98 Kib/s"}, {12.5e6, 0, "12.5 Mb/s"},
        {3e9, 0, "3.00 Gb/s"},     {999e12, 0, "999 Tb/s"},
        {1e15, 0, "1.00 "},        {std::numeric_limits<double>::infinity(), 0, "inf "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBitRate(c.rate, c.unit), c.expected) << c.rate << " unit " << c.unit;
    }
}

// Below 100000 the fraction is cut, not rounded: 99999.9 gives 99999. From there on one digit and
// an exponent are written, without a space before the unit, and this form does round: 2.6e6 gives
// 3e+06. The last case fixes the result for a rate below the 32-bit range at the smallest int.
TEST(FormatPacketRate, TruncatesBelowOneHundredThousandElseExponent) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0 p/s"},         {99999.9, "99999 p/s"}, {-1.0, "-1 p/s"},           {100000.0, "1e+05p/s"},
        {123456.0, "1e+05p/s"}, {2.6e6, "3e+06p/s"},    {-1e12, "-2147483648 p/s"},
    };
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(FormatPacketRate(rate), expected) << rate;
    }
}

// Parts too small for the range are cut off, so 59999 ms is still 59 s. Seconds after minutes are
// written even when zero, but minutes after hours are left out when zero. The hour form runs
// through 24 h 59 mn; ">24h" starts at 25 hours, 90,000,000 ms.
TEST(FormatDuration, EachRangeHasItsOwnForm) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 ms"},
        {999, "999 ms"},
        {1000, "1 s"},
        {59999, "59 s"},
        {60000, "1 mn 00 s"},
        {100000, "1 mn 40 s"},
        {3599999, "59 mn 59 s"},
        {3600000, "1 h"},
        {3660000, "1 h 01 mn"},
        {86400000, "24 h"},
        {89999999, "24 h 59 mn"},
        {90000000, ">24h"},
        {UINT64_MAX, ">24h"},
    };
    for (const auto& [ms, expected] : cases) {
        EXPECT_EQ(FormatDuration(ms), expected) << ms;
    }
}

// The braces zero the fields that are not set here, so a case depends on its type and two
// parameters alone.
LawParameters Law(std::int32_t type, double p1, double p2) {
    LawParameters law{};
    law.type = type;
    law.p1 = p1;
    law.p2 = p2;
    return law;
}

// Bounds are cut to whole numbers and never go below 0. The Gauss maximum is the mean plus seven
// deviations, 100 + 7 * 10 = 170, while its minimum stays 0. The Pareto maximum is about 100 /
// sqrt(1e-6) = 100000, and the rounding noted below brings it to 99999. Unknown law types give 0
// for both. The cap 18446744073709549568 is 2^64 - 2048, the largest double that still fits a
// uint64.
TEST(LawRange, MinimumAndMaximumPerLawType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        LawParameters law;
        std::uint64_t minimum;
        std::uint64_t maximum;
    };
    const Case cases[] = {
        {Law(kLawUniform, 1000, 2000), 1000, 2000},
        {Law(kLawUniform, 2.7, 9.9), 2, 9},
        {Law(kLawUniform, -5, -1), 0, 0},
        {Law(kLawExponential, 0.01, 0), 0, 1039}, // ln(32,767) / 0.01 = 1,039.7
        {Law(kLawPareto, 100, 2), 100, 99999},    // 1 - 0.999999 is slightly above 1e-6 in f64
        {Law(kLawGauss, 100, 10), 0, 170},
        {Law(kLawGauss, 10, 100), 0, 710},
        {Law(kLawGauss, -1000, 10), 0, 0},
        {Law(7, 1000, 2000), 0, 0},
        {Law(-1, 1000, 2000), 0, 0},
        // Damaged laws: no NaN and nothing that overflows a uint64 conversion.
        {Law(kLawUniform, nan, nan), 0, 0},
        {Law(kLawUniform, 0, 1e30), 0, 18446744073709549568ull},
        {Law(kLawExponential, 0, 0), 0, 18446744073709549568ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LawMinimum(c.law), c.minimum) << c.law.type << " " << c.law.p1 << " " << c.law.p2;
        EXPECT_EQ(LawMaximum(c.law), c.maximum) << c.law.type << " " << c.law.p1 << " " << c.law.p2;
    }
}

// Start times and delays are read as milliseconds, volumes as bytes. A kind outside the known ones
// leaves both ends empty, hence the two spaces in a row.
TEST(UnitsTest, FormatLawRangeUsesTheUnitOfTheTable) {
    const LawParameters uniform = Law(kLawUniform, 1000, 2000);
    EXPECT_EQ(FormatLawRange(uniform, kLawKindStartTime, 0), "Range: 1 s to 2 s");
    EXPECT_EQ(FormatLawRange(uniform, kLawKindDelay, 0), "Range: 1 s to 2 s");
    EXPECT_EQ(FormatLawRange(uniform, kLawKindVolume, 0), "Range: 1.00 kB to 2.00 kB");
    EXPECT_EQ(FormatLawRange(uniform, static_cast<LawKind>(5), 0), "Range:  to ");
    EXPECT_EQ(FormatLawRange(uniform, kLawKindVolume, 1), "Range: 0.98 KiB to 1.95 KiB");
    EXPECT_EQ(FormatLawRange(Law(kLawUniform, 0, 1e30), kLawKindVolume, 1), "Range: 0 B to 1.8e+19 B");
}

// The exponential maximum of 1039 ms is shown as 1 s. For Pareto, 99999 bytes are 99.999 kB: the
// single decimal is chosen before rounding, which gives 100.0 kB and not 100 kB.
TEST(UnitsTest, FormatLawTitleWritesTheDescription) {
    struct Case {
        LawParameters law;
        LawKind kind;
        const char* expected;
    };
    const Case cases[] = {
        {Law(kLawUniform, 1000, 2000), kLawKindDelay, "Uniform Law\nRange: 1 s to 2 s"},
        {Law(kLawExponential, 0.01, 0), kLawKindStartTime, "Exponential Law\nRange: 0 ms to 1 s"},
        {Law(kLawPareto, 100, 2), kLawKindVolume, "Pareto Law\nRange: 100 B to 100.0 kB"},
        {Law(kLawGauss, 100, 10), kLawKindDelay, "Gauss Law\nRange: 0 ms to 170 ms"},
        {Law(4, 1000, 2000), kLawKindDelay, "left alone"},
    };
    for (const Case& c : cases) {
        LawDefinition definition{};
        // Text put in beforehand shows that an unknown law type leaves the description untouched.
        CopyText(definition.description, "left alone");
        definition.parameters = c.law;
        FormatLawTitle(definition, c.kind, 0);
        EXPECT_EQ(TextOf(definition.description), c.expected) << c.law.type;
    }
}

// Line feeds inside a title become spaces. A title that starts with one loses just that one and
// keeps its later line feeds.
TEST(FlattenColumnTitle, PutsATitleOnOneLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sent", "Sent"},
        {"Sent\nPackets", "Sent Packets"},
        {"A\nB\nC", "A B C"},
        {"\nRate\n(b/s)", "Rate\n(b/s)"}, // only the leading line feed goes
        {"", ""},
    };
    for (const auto& [title, expected] : cases) {
        EXPECT_EQ(FlattenColumnTitle(title), expected) << title;
    }
}

// The program runs on Linux: a text that names Windows (or one of its versions) as the running
// system says "system" instead. A character set's name is no running system.
TEST(StringTable, NoTextNamesWindowsAsTheRunningSystem) {
    // The lookahead lets the name Windows-1252 pass, and the word boundaries keep XP from matching
    // inside a longer word.
    const std::regex windows(R"(\b(Windows(?!-1252)|XP|Vista)\b)");
    // Goes through every 16-bit id, used or not, so LoadString has to return a readable string
    // even for an id without a text.
    for (int id = 0; id <= 0xFFFF; ++id) {
        const char* text = LoadString(id);
        EXPECT_FALSE(std::regex_search(text, windows)) << id << ": " << text;
    }
}

} // namespace
} // namespace ondara
