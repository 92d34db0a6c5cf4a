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

// usedUnit: 0 decimal units, any other value binary units. The program's context state keeps it
// and hands it to whoever shows or writes a rate or a volume.
constexpr bool BinaryUnits(std::uint32_t usedUnit) {
    return usedUnit != 0;
}
// 1,000 or 1,024.
constexpr double UnitBase(std::uint32_t usedUnit) {
    return BinaryUnits(usedUnit) ? 1024.0 : 1000.0;
}
// The texts are constants, so a switch of the units never rewrites a text someone is reading.
std::string_view UnitText(UnitWord word, std::uint32_t usedUnit);

} // namespace ondara
