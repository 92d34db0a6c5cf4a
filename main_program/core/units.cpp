/*
 * Picks the display text of a rate or volume unit from one of two parallel tables, chosen by
 * usedUnit.
 */
#include "main_program/core/units.h"

#include <array>
#include <cstddef>

namespace ondara {

namespace {

// Both tables follow the order of UnitWord, so MegaByte, index 5, gives "MB" or "MiB".
constexpr std::array<std::string_view, 8> kDecimalWords = {"kb/s", "Mb/s", "Gb/s", "Tb/s",
                                                           "kB",   "MB",   "GB",   "TB"};
constexpr std::array<std::string_view, 8> kBinaryWords = {"Kib/s", "Mib/s", "Gib/s", "Tib/s",
                                                          "KiB",   "MiB",   "GiB",   "TiB"};

} // namespace

std::string_view UnitText(UnitWord word, std::uint32_t usedUnit) {
    const auto index = static_cast<std::size_t>(word);
    // An out-of-range word yields an empty view.
    if (index >= kDecimalWords.size()) {
        return {};
    }
    return BinaryUnits(usedUnit) ? kBinaryWords[index] : kDecimalWords[index];
}

} // namespace ondara
