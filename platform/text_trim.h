#pragma once

#include <string_view>

namespace ondara::platform {

// The text without the blanks at either end (spaces and tabs unless told).
inline std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " \t") {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace ondara::platform
