#include "main_program/core/units.h"

#include "main_program/core/context_state.h"

#include <array>
#include <cstddef>

namespace ondara {

namespace {

constexpr std::array<std::string_view, 8> kDecimalWords = {"kb/s", "Mb/s", "Gb/s", "Tb/s",
                                                           "kB",   "MB",   "GB",   "TB"};
constexpr std::array<std::string_view, 8> kBinaryWords = {"Kib/s", "Mib/s", "Gib/s", "Tib/s",
                                                          "KiB",   "MiB",   "GiB",   "TiB"};

} // namespace

void SetUsedUnit(std::uint32_t value) {
    TransitionalContextState().usedUnit.store(value, std::memory_order_relaxed);
}

std::uint32_t UsedUnit() {
    return TransitionalContextState().usedUnit.load(std::memory_order_relaxed);
}

std::string_view UnitText(UnitWord word) {
    const auto index = static_cast<std::size_t>(word);
    if (index >= kDecimalWords.size()) {
        return {};
    }
    return BinaryUnits() ? kBinaryWords[index] : kDecimalWords[index];
}

} // namespace ondara
