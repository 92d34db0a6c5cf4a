#include "main_program/resources/strings.h"

#include <cstdarg>
#include <cstdio>

namespace ondara {
namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Texts exactly as the program shows them, typos included. Keep each area's ids together.
constexpr StringEntry kStrings[] = {
    // -- start-up and settings --
    // -- context files --
    // -- connection readiness and interfaces --
    // -- traffic engine --
    // -- statistics and export --
    // -- remote control and file transfer --
    // -- main window --
    {0, ""},
};

} // namespace

const char* LoadString(int id) {
    for (const StringEntry& e : kStrings) {
        if (e.id == id) {
            return e.text;
        }
    }
    return "";
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

} // namespace ondara
