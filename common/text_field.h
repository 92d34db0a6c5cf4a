#pragma once

// Fixed-size text fields of records, files and wire messages. Writes always leave a zero byte;
// reads never go past the field, whether or not a terminator is there.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ondara {

// Copies as much of src as fits, then a zero byte. Bytes after the terminator are left as they were.
inline void CopyText(char* dst, std::size_t capacity, std::string_view src) {
    if (capacity == 0) {
        return;
    }
    const std::size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

template <std::size_t N> void CopyText(char (&dst)[N], std::string_view src) {
    CopyText(dst, N, src);
}

// The text of a field: up to its first zero byte, or the whole field when it has none.
inline std::string_view TextOf(const char* field, std::size_t capacity) {
    const void* zero = std::memchr(field, '\0', capacity);
    return {field,
            zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : capacity};
}

template <std::size_t N> std::string_view TextOf(const char (&field)[N]) {
    return TextOf(field, N);
}

template <std::size_t N> std::string TextString(const char (&field)[N]) {
    return std::string(TextOf(field, N));
}

} // namespace ondara
