#pragma once

// The statistics export file of one part (sender or receiver): opened for appending with a session
// header and a title line, then periodic, START/END and ERROR rows, tab-separated with CRLF ends,
// within the part's size limit. One object per part owns the file; every open, size check, write
// and close happens under its lock, so rows of different threads never interleave.

#include "main_program/core/context_image.h"
#include "main_program/engine/run_log.h"
#include "platform/unique_fd.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

struct TrafficState;

inline constexpr int kExportCannotOpen = 0;
inline constexpr int kExportOpened = 1;
inline constexpr int kExportTooLarge = 2;

inline constexpr int kStringExportCannotOpen = 181;
inline constexpr int kStringExportMaxSize = 182;
inline constexpr int kStringExportWriteFailed = 61291;

// UTC date and time with milliseconds, as every export row carries it.
struct UtcTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using UtcClock = std::function<UtcTime()>;
UtcTime SystemUtcTime();
UtcTime UtcTimeOf(WallTime at);

// Opens (creating when missing) an export file for appending and takes its writer lock, so a second
// writer of the same file is refused. None held, with *error set, on failure.
platform::UniqueFd OpenExportFileDescriptor(const std::string& path, int* error);
// The size in MB of a file (d = 1,024 with binary units, else 1,000, applied twice) is over the limit.
bool ExportSizeOverLimit(std::uint64_t bytes, std::int32_t maxSizeMB, std::uint32_t usedUnit);

// What the writer needs from its part's page.
class ExportWriterEvents {
public:
    virtual ~ExportWriterEvents() = default;
    // The writer closed the file on a failure: the part's export stopped ("Export is stopped").
    virtual void ExportStopped() = 0;
    // A write failed and the file stays open: the first failure of a run of failures (later
    // ones of the same run are not told again). Called under the writer's lock, so these two
    // come in the order of the writes: they record and post, and never write or wait.
    virtual void ExportWriteFailed() = 0;
    // A write worked again after a run of failures. Under the writer's lock, as above.
    virtual void ExportWritesResumed() = 0;
    // No box: while a scenario runs, and once the program is ending (its text goes to the trace).
    // Asked as the box's turn comes: on the GUI thread, at once in a process without one.
    virtual bool BoxesToTrace() = 0;
};

// The first failed write of an export session, kept for a remote caller until one asks, also
// across a reopen of the export.
struct ExportWriteFailure {
    std::string path;
    int error = 0;
};

class ExportWriter final {
public:
    // The rows are read from traffic's status records and snapshots; volumes and rates are written
    // in the installation's units (usedUnit as the program's context state holds it).
    ExportWriter(TrafficState& traffic, const std::atomic<std::uint32_t>& usedUnit, bool receiverPart,
                 ExportWriterEvents& events, UtcClock clock = SystemUtcTime);
    ~ExportWriter();
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    bool ReceiverPart() const { return m_receiverPart; }

    // Opens params.fileName, checks its size against params.maxSizeMB and writes the session
    // header and the title line of params.statistics. kExportOpened, kExportCannotOpen (params.defined
    // cleared) or kExportTooLarge; on failure the file is closed and the part's export stopped.
    int Open(ExportParameters& params);
    // Closes the file; true when one was open.
    bool Close();
    // The end of the part's export session: first the rows still owed, the END row of a run still
    // going holding the values it has then (its final ones when it has just ended), then the close.
    // Nothing is written when no file is open. With `nextFollows` (a session follows at once: OK in
    // the Parameters while receiving) the run logs keep every run and failure marked from then on,
    // to their bound, for the next Open, which takes as its own every run whose own END row this
    // session did not write: those that begin or end in between, and the run the close cut, which
    // gets its START row again and then its own END row. ReleaseRuns when no session followed.
    bool CloseWithEndRows(const ContextImage& image, bool nextFollows = false);
    // No session follows the one closed for it: the run logs keep only each row's newest run again.
    void ReleaseRuns();
    bool IsOpen() const;
    // The file of the open session, or of the last one.
    std::string Path() const;

    // Writes one block: true when written or when no file is open; false when the size limit
    // stopped the export or the write failed (the file is then left as it was before the block).
    bool Write(std::string_view text);

    // One periodic row per exported connection whose live record runs (sender running, receiver
    // active), also outside a run (a TCP sender waiting for its remote: the inactive values);
    // built from the snapshots, at the refresh's time, all in one write; each follows the rows its
    // connection's runs still owe (WriteRunRows). None for a connection whose run log took a mark
    // since the owed rows were read, whose open run has no START row yet, or whose END row this
    // write holds: so within a connection the rows keep their time order and none follows its
    // run's END row in the same write. With none, the size is still checked.
    void WritePeriodicRows(const ContextImage& image);
    // The rows connection n's runs owe since the writer last wrote them (TrafficState's senderRuns,
    // receiverRuns), in order, each once: every run of the session gets its START row with the
    // values it started with, its ERROR row if it failed, and its END row with the values it ended
    // with, however short it was; a failure outside any run gets its ERROR row between the runs
    // around it. Each row carries the time the engine marked its event. A run still going when the
    // file opened gets its START row too. Runs and failures outside a run the log dropped (more
    // than it keeps between two looks) get no row: the trace says how many of which connection
    // were lost. True when a START row was among the rows owed, also when their write failed (they
    // are then lost, and counted as such): the run has begun either way.
    bool WriteRunRows(int n, const ContextImage& image);
    // The runs of connection n after its `before.ended`-th, and its failures outside a run after
    // the `before.failedOutside`-th, belong to the open session, also when they have already ended:
    // the start that opened the file for them.
    void IncludeRunsAfter(int n, RunCounts before);

    // The can't-open box of this part was shown since the parameters were last confirmed.
    bool OpenErrorShown() const;
    // The failed write no remote caller has taken yet; none once taken.
    std::optional<ExportWriteFailure> TakeWriteFailure();

private:
    struct Notice {
        bool stopped = false;
        std::string boxText;
    };
    // The events as a box posted to the GUI thread finds them: none once the writer is gone.
    struct BoxGate {
        std::mutex lock;
        ExportWriterEvents* events = nullptr;
    };

    bool WriteLocked(std::string_view text, Notice& notice);
    // The rows connection n's runs owe (none without a file), taken from its run log. Closing: also the END
    // row, with the live values at the close's time, of a run whose START row has none yet.
    std::string OwedRowsLocked(int n, const ContextImage& image, bool closing);
    // One START or END row of connection n with the record of its run.
    template <typename Record>
    std::string StatisticsRowLocked(int n, const ContextImage& image, const char* event, const Record& row,
                                    const UtcTime& t);
    // Connection n's periodic row may go out now: its run log, read again, shows nothing marked
    // since the writer's last look and, when a run is open, that run's START row written.
    bool PeriodicRowDueLocked(int n) const;
    // Connection n's run counts now, from its run log.
    RunCounts RunCountsOf(int n) const;
    std::string ErrorRowLocked(int n, const ContextImage& image, const RunFailure& failure);
    // At the session's start: the runs already ended are not the session's, and the logs keep the
    // records of the runs to come until the writer has taken them (CloseLocked lets them go, unless
    // a session follows at once: then that one's Open, or ReleaseRunsLocked).
    void ResetRunsLocked();
    void IncludeRunsAfterLocked(int n, RunCounts before);
    // The close ends the keeping unless a session follows at once (m_handedOver then holds what
    // the closed session wrote).
    void CloseLocked(bool nextFollows = false);
    void ReleaseRunsLocked();
    // After the lock: the stop, then the box, posted to the GUI thread so that the work that met
    // the failure goes on while the box is open.
    void Deliver(const Notice& notice);

    TrafficState& m_traffic;
    const std::atomic<std::uint32_t>& m_usedUnit;
    const bool m_receiverPart;
    ExportWriterEvents& m_events;
    UtcClock m_clock;
    mutable std::mutex m_lock;
    platform::UniqueFd m_fd;
    std::string m_path;
    std::int32_t m_maxSizeMB = 0;
    // The session's columns and connections, as it opened: a close after new parameters still
    // ends the runs of the connections it exported.
    std::array<std::uint8_t, kStatisticCount> m_statistics{};
    std::array<std::uint8_t, kCnxCount> m_connections{};
    // Per connection, under the lock, in the engine's numbering: the last run whose START row,
    // whose END row and whose ERROR row were written, and the last failure outside a run written.
    struct WrittenRows {
        std::uint64_t started = 0;
        std::uint64_t ended = 0;
        std::uint64_t failed = 0;
        std::uint64_t failedOutside = 0;
        // The log's marks at the writer's last look.
        std::uint64_t marks = 0;
        // The run counted as ended while it went on (0: none): the close wrote its END row with
        // the values it had then, or it passed while its connection was not exported.
        std::uint64_t cut = 0;
    };
    std::array<WrittenRows, kCnxCount> m_written{};
    // Between a close for a session that follows at once and that session's open: per connection,
    // the last run whose own END row the closed session wrote (as started and ended) and the last
    // failure outside a run it wrote. The logs keep their runs meanwhile.
    std::optional<std::array<RunCounts, kCnxCount>> m_handedOver;
    bool m_openErrorShown = false;
    // The session's header and title while they could not be written: they go before the next
    // block, so no row stands under the title of another session.
    std::string m_pendingHeader;
    // A run of failed writes and the rows it lost.
    bool m_failing = false;
    std::uint64_t m_rowsLost = 0;
    // A failure was said in this session (box, remote caller): not again until the next open.
    bool m_failureSaid = false;
    std::optional<ExportWriteFailure> m_untoldFailure;
    std::shared_ptr<BoxGate> m_boxGate;
};

} // namespace ondara
