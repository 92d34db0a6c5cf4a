#pragma once

// The trace of one test: its level, and a file of its own, set as the test begins; the level the
// test found put back and the file closed as it ends, also when it ends early.

#include "common/trace.h"

#include <cstdint>
#include <string>

namespace ondara::test {

// The level alone, for a test whose code under test opens the trace file itself: that file is
// closed too.
class TraceLevel final {
public:
    explicit TraceLevel(std::uint32_t level) : m_before(DebugLevel()) { SetDebugLevel(level); }
    ~TraceLevel() {
        CloseTraceFile();
        SetDebugLevel(m_before);
    }
    TraceLevel(const TraceLevel&) = delete;
    TraceLevel& operator=(const TraceLevel&) = delete;

private:
    std::uint32_t m_before;
};

class TraceToFile final {
public:
    // `level` without kTraceToFile: it is added.
    TraceToFile(const std::string& path, std::uint32_t level)
        : m_opened(OpenTraceFile(path)), m_level(level | kTraceToFile) {}

    bool Opened() const { return m_opened; }

private:
    bool m_opened; // first: the file opens before the level takes it in
    TraceLevel m_level;
};

} // namespace ondara::test
