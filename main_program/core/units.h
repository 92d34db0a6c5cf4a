#pragma once

// Decimal (1,000; "kb/s", "kB") or binary (1,024; "Kib/s", "KiB") units of every displayed and
// exported rate and volume. Outside the context image: it is a setting of the installation.

#include <cstdint>
#include <string_view>

namespace ondara {

enum class UnitWord {
    KiloBitRate,
    MegaBitRate,
    GigaBitRate,
    TeraBitRate,
    KiloByte,
    MegaByte,
    GigaByte,
    TeraByte
};

// 0 decimal units, any other value binary units, kept in the program's context state (its
// usedUnit). Rewrites the eight unit texts.
void SetUsedUnit(std::uint32_t value);
std::uint32_t UsedUnit();
inline bool BinaryUnits() {
    return UsedUnit() != 0;
}
// 1,000 or 1,024.
inline double UnitBase() {
    return BinaryUnits() ? 1024.0 : 1000.0;
}
std::string_view UnitText(UnitWord word);

} // namespace ondara
