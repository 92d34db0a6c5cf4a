#pragma once

// Helpers shared by the fuzz targets: a reader that takes values from the front of the input
// and gives zeros once it runs dry, and the trace set to format every line without writing it.

#include "common/trace.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace ondara::fuzz {

class InputReader final {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename T> T Take() {
        T value{};
        const std::size_t n = std::min(sizeof value, Remaining());
        std::memcpy(&value, m_data + m_position, n);
        m_position += n;
        return value;
    }

    // Up to count bytes, fewer at the end of the input.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const std::size_t n = std::min(count, Remaining());
        const std::span<const std::uint8_t> out(m_data + m_position, n);
        m_position += n;
        return out;
    }

    std::span<const std::uint8_t> Rest() { return Bytes(Remaining()); }
    std::size_t Remaining() const { return m_size - m_position; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Every trace line is formatted (so its arguments are checked) and then dropped.
inline void FormatAllTraceLines() {
    SetDebugLevel(~(kTraceToFile | kTraceTimePrefix));
}

// A broken promise of the code under test (bytes lost, a file that does not load back) is a
// finding like a crash.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#define ONDARA_FUZZ_CHECK(condition)                                                                         \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            ::ondara::fuzz::Fail(#condition);                                                                \
        }                                                                                                    \
    } while (false)

} // namespace ondara::fuzz
