#include "main_program/core/units.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace ondara {

namespace {

// Read by engine threads and the UI while the settings dialog may change it; the texts themselves
// are constants, so switching the unit never rewrites a text someone is reading.
std::atomic<std::uint32_t> g_usedUnit{0};

constexpr std::array<std::string_view, 8> kDecimalWords = {"kb/s", "Mb/s", "Gb/s", "Tb/s",
                                                           "kB",   "MB",   "GB",   "TB"};
constexpr std::array<std::string_view, 8> kBinaryWords = {"Kib/s", "Mib/s", "Gib/s", "Tib/s",
                                                          "KiB",   "MiB",   "GiB",   "TiB"};

} // namespace

void SetUsedUnit(std::uint32_t value) {
    g_usedUnit.store(value, std::memory_order_relaxed);
}

std::uint32_t UsedUnit() {
    return g_usedUnit.load(std::memory_order_relaxed);
}

std::string_view UnitText(UnitWord word) {
    const auto index = static_cast<std::size_t>(word);
    if (index >= kDecimalWords.size()) {
        return {};
    }
    return BinaryUnits() ? kBinaryWords[index] : kDecimalWords[index];
}

} // namespace ondara
