#pragma once

// The runs of one row as the engine counts them: its threads mark each run's start and end with
// the row's record at that moment. The counts only grow (no reset clears them), so a reader that
// keeps the counts it last saw learns of every run, however short, even one that began and ended
// between two of its looks; the records of the last kKeptRuns runs stay readable, so a run's END
// row holds its own final values although a later run of the row has started since.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ondara {

struct RunCounts {
    std::uint64_t started = 0;
    std::uint64_t ended = 0;
};

template <typename Record> class RunLog final {
public:
    // A run's record stays readable until this many later runs have started.
    static constexpr std::uint64_t kKeptRuns = 4;

    // A new run of the row, with its record as it starts. A run still open is ended first with
    // the same record: a row has one run at a time.
    void MarkStarted(const Record& record) {
        std::lock_guard lock(m_lock);
        if (m_counts.started > m_counts.ended) {
            m_ends[Slot(m_counts.started)] = record;
            m_counts.ended = m_counts.started;
        }
        ++m_counts.started;
        m_starts[Slot(m_counts.started)] = record;
    }
    // The end of the open run with its final record; false (nothing marked) when none is open.
    bool MarkEnded(const Record& record) {
        std::lock_guard lock(m_lock);
        if (m_counts.started == m_counts.ended) {
            return false;
        }
        m_ends[Slot(m_counts.started)] = record;
        m_counts.ended = m_counts.started;
        return true;
    }
    bool Open() const {
        std::lock_guard lock(m_lock);
        return m_counts.started > m_counts.ended;
    }
    RunCounts Counts() const {
        std::lock_guard lock(m_lock);
        return m_counts;
    }
    // Run `run` (1 for the row's first) as it started, or as it ended; none when it has not
    // started (ended) yet or is no longer kept.
    std::optional<Record> StartRecord(std::uint64_t run) const {
        std::lock_guard lock(m_lock);
        if (!Kept(run) || run > m_counts.started) {
            return std::nullopt;
        }
        return m_starts[Slot(run)];
    }
    std::optional<Record> EndRecord(std::uint64_t run) const {
        std::lock_guard lock(m_lock);
        if (!Kept(run) || run > m_counts.ended) {
            return std::nullopt;
        }
        return m_ends[Slot(run)];
    }

private:
    static std::size_t Slot(std::uint64_t run) { return static_cast<std::size_t>(run % kKeptRuns); }
    bool Kept(std::uint64_t run) const { return run >= 1 && run + kKeptRuns > m_counts.started; }

    mutable std::mutex m_lock;
    RunCounts m_counts;
    std::array<Record, kKeptRuns> m_starts{};
    std::array<Record, kKeptRuns> m_ends{};
};

} // namespace ondara
