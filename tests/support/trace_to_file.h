#pragma once

// The trace of one test in a file of its own: opened with the test's level, then closed with the
// level the test found put back, also when the test ends early.

#include "common/trace.h"

#include <cstdint>
#include <string>

namespace ondara::test {

class TraceToFile final {
public:
    // `level` without kTraceToFile: it is added.
    TraceToFile(const std::string& path, std::uint32_t level) : m_before(DebugLevel()) {
        m_opened = OpenTraceFile(path);
        SetDebugLevel(level | kTraceToFile);
    }
    ~TraceToFile() {
        CloseTraceFile();
        SetDebugLevel(m_before);
    }
    TraceToFile(const TraceToFile&) = delete;
    TraceToFile& operator=(const TraceToFile&) = delete;

    bool Opened() const { return m_opened; }

private:
    std::uint32_t m_before;
    bool m_opened = false;
};

} // namespace ondara::test
