#pragma once

// The runs of one row as the engine counts them: its threads mark each run's start and end with
// the row's record and the wall-clock time at that moment, and each failure with its text and
// time: inside a run the run's first failure is kept with it, outside any run the failure stands
// alone after the run before it. The counts only grow (no reset clears them), so a reader that
// keeps the counts it last saw learns of every run, however short, even one that began and ended
// between two of its looks.
//
// The records wait in a queue for the row's one reader (its part's export writer): while it keeps
// them, every run's start and end records stay until its next look has taken them, so each run's
// rows hold that run's own values although later runs of the row have started since. The queue is
// bounded: past kKeptRuns runs between two looks the oldest are dropped (the reader learns how
// many from the numbers it finds missing). A session closed for one that opens at once goes on
// keeping them, to the same bound, until that one has opened. While nobody keeps them, only the
// newest run and the newest failure outside a run stay: a session that opens later starts with the
// run still going, or with the run (or the failure) its own start brought.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

// The wall-clock UTC time of a run's event, as the engine thread marks it.
using WallTime = std::chrono::system_clock::time_point;
// Where a mark reads its time: under the log's lock, so a reader's look falls wholly before or
// after the mark and the rows it writes from both keep their time order.
using WallClock = std::function<WallTime()>;

struct RunCounts {
    std::uint64_t started = 0;
    std::uint64_t ended = 0;
    // Failures marked while no run was open.
    std::uint64_t failedOutside = 0;
    // Every mark the log took (starts, ends, failures kept in or outside a run): a reader that
    // finds it unchanged knows that nothing was marked between its two looks.
    std::uint64_t marks = 0;
};

struct RunFailure {
    std::string message;
    WallTime at;
};

template <typename Record> class RunLog final {
public:
    // Runs kept between two looks of the reader, besides the newest run of its last look (whose
    // END row may still be owed). A TCP receiver row served by a client that makes one short
    // connection after another on loopback passes about 300 runs a second: this holds a default
    // refresh period three times over, or a GUI thread held 4 s by a row's start. A receiver run
    // keeps 320 bytes, a sender run about 1.65 kB (the records of its start and end, their two
    // times and its failure), and a failure outside a run 56 bytes; a failure's text longer than
    // 15 characters takes its own block besides (the engine's texts stay within about 100). Failures
    // outside a run are kept to the same bound. At most about 0.9 MB of runs and 0.35 MB of
    // failures outside a run for a receiver row, 3.6 MB and 0.35 MB for a sender row, and only
    // while a session is open (or one closed for the next at once) and its writer does not look.
    static constexpr std::size_t kKeptRuns = 2048;

    struct Run {
        std::uint64_t number = 0; // 1 for the row's first run
        Record start{};
        WallTime startedAt{};
        std::optional<Record> end; // none while it goes on
        WallTime endedAt{};
        std::optional<RunFailure> failure; // the run's first failure
    };
    // A failure while no run was open: it comes after the END of run `afterRun` (0: before the
    // first run) and before the next run's START.
    struct FailureOutside {
        std::uint64_t number = 0; // 1 for the row's first
        std::uint64_t afterRun = 0;
        RunFailure failure;
    };
    struct Look {
        RunCounts counts;
        // The runs kept after the one asked for, oldest first; a run missing from the numbers has
        // been dropped.
        std::vector<Run> runs;
        // The failures outside a run kept after the one asked for, oldest first.
        std::vector<FailureOutside> failuresOutside;
    };

    // A new run of the row, with its record as it starts. A run still open is ended first with
    // the same record: a row has one run at a time.
    void MarkStarted(const Record& record, const WallClock& now) {
        std::lock_guard lock(m_lock);
        const WallTime at = now();
        if (m_counts.started > m_counts.ended) {
            EndLocked(record, at);
        }
        ++m_counts.started;
        ++m_counts.marks;
        m_runs.push_back(Run{m_counts.started, record, at, std::nullopt, {}, std::nullopt});
        TrimLocked();
    }
    // The end of the open run with its final record; false (nothing marked) when none is open.
    bool MarkEnded(const Record& record, const WallClock& now) {
        std::lock_guard lock(m_lock);
        if (m_counts.started == m_counts.ended) {
            return false;
        }
        EndLocked(record, now());
        return true;
    }
    // A failure of the row: the open run's first one is kept with it (later ones of the run are
    // not); with no run open it stands alone when `outsideAllowed`. True when kept.
    bool MarkFailed(const std::string& message, const WallClock& now, bool outsideAllowed) {
        std::lock_guard lock(m_lock);
        if (m_counts.started > m_counts.ended) {
            if (m_runs.empty() || m_runs.back().number != m_counts.started || m_runs.back().failure) {
                return false;
            }
            m_runs.back().failure = RunFailure{message, now()};
            ++m_counts.marks;
            return true;
        }
        if (!outsideAllowed) {
            return false;
        }
        ++m_counts.failedOutside;
        ++m_counts.marks;
        m_outside.push_back(
            FailureOutside{m_counts.failedOutside, m_counts.started, RunFailure{message, now()}});
        TrimLocked();
        return true;
    }
    // The same marks at a time known before (replays, tests).
    void MarkStarted(const Record& record, WallTime at) {
        MarkStarted(record, [at] { return at; });
    }
    bool MarkEnded(const Record& record, WallTime at) {
        return MarkEnded(record, [at] { return at; });
    }
    bool MarkFailed(const std::string& message, WallTime at, bool outsideAllowed) {
        return MarkFailed(
            message, [at] { return at; }, outsideAllowed);
    }
    bool Open() const {
        std::lock_guard lock(m_lock);
        return m_counts.started > m_counts.ended;
    }
    RunCounts Counts() const {
        std::lock_guard lock(m_lock);
        return m_counts;
    }

    // The runs whose records are held now.
    std::size_t Queued() const {
        std::lock_guard lock(m_lock);
        return m_runs.size();
    }
    // The failures outside a run held now.
    std::size_t QueuedOutside() const {
        std::lock_guard lock(m_lock);
        return m_outside.size();
    }

    // The reader keeps the records from now on (an export session opened), the newest run's too;
    // the counts as it began.
    RunCounts StartKeeping() {
        std::lock_guard lock(m_lock);
        m_keeping = true;
        m_looked = m_counts.started;
        TrimLocked();
        return m_counts;
    }
    // The session ended: only the newest run stays.
    void StopKeeping() {
        std::lock_guard lock(m_lock);
        m_keeping = false;
        m_looked = 0;
        TrimLocked();
    }
    // The counts, every run kept after run `after` and every failure outside a run kept after
    // the `afterOutside`-th, in one look. The reader writes the rows of all of them but the newest
    // run, so only the newest run stays queued for its next look; the failures it had written
    // before (up to `afterOutside`) go.
    Look Take(std::uint64_t after, std::uint64_t afterOutside) {
        std::lock_guard lock(m_lock);
        Look look{m_counts, {}, {}};
        for (const Run& run : m_runs) {
            if (run.number > after) {
                look.runs.push_back(run);
            }
        }
        while (!m_outside.empty() && m_outside.front().number <= afterOutside) {
            m_outside.pop_front();
        }
        look.failuresOutside.assign(m_outside.begin(), m_outside.end());
        m_looked = m_counts.started;
        while (m_runs.size() > 1 && m_runs.front().number < m_looked) {
            m_runs.pop_front();
        }
        return look;
    }

private:
    void EndLocked(const Record& record, WallTime at) {
        if (!m_runs.empty() && m_runs.back().number == m_counts.started) {
            m_runs.back().end = record;
            m_runs.back().endedAt = at;
        }
        m_counts.ended = m_counts.started;
        ++m_counts.marks;
    }
    void TrimLocked() {
        const std::size_t outsideKept = m_keeping ? kKeptRuns : 1;
        while (m_outside.size() > outsideKept) {
            m_outside.pop_front();
        }
        if (!m_keeping) {
            while (m_runs.size() > 1) {
                m_runs.pop_front();
            }
            return;
        }
        // The newest run of the last look stays (at the front): its END row may be owed still.
        const bool held = !m_runs.empty() && m_runs.front().number == m_looked;
        while (m_runs.size() - (held ? 1 : 0) > kKeptRuns) {
            m_runs.erase(m_runs.begin() + (held ? 1 : 0));
        }
    }

    mutable std::mutex m_lock;
    RunCounts m_counts;
    std::deque<Run> m_runs;
    std::deque<FailureOutside> m_outside;
    bool m_keeping = false;
    // The newest run at the reader's last look (or as it began keeping); 0 when none.
    std::uint64_t m_looked = 0;
};

} // namespace ondara
