#pragma once

#include "automation/engine/result_line.h"

#include <utility>
#include <vector>

namespace ondara {

// The lines of one results pane. Not thread-safe: the executors' lines reach it through the GUI thread.
class ResultsList final {
public:
    explicit ResultsList(UtcClock clock = SystemUtcNow) : m_clock(std::move(clock)) {}

    const ResultLine& Add(const CommandResult& result, const CommandRecord* record,
                          const ResultContext& context);
    void Clear() { m_lines.clear(); }
    const std::vector<ResultLine>& Lines() const { return m_lines; }
    bool Empty() const { return m_lines.empty(); }

private:
    UtcClock m_clock;
    std::vector<ResultLine> m_lines;
};

} // namespace ondara
