#pragma once

// The export status of a statistics page, the same for the sender and the receiver export: the
// kind its callers set and, over it, the failure while a run of failed writes lasts. The GUI
// thread sets kinds; the writer's look (any thread that writes rows) reports failures. Each call
// says what the page must show now; showing it is the caller's.

#include "main_program/statistics/statistic_cells.h"

#include <mutex>
#include <optional>

namespace ondara {

// Export status kinds and their texts (string ids 217, 214, 215, 216). Failing (61292) is shown by
// the writer's events alone, while a run of failed writes lasts and the file stays open.
enum ExportStatusKind : int {
    kExportDisabled = 0,
    kExportEnabled = 1,
    kExportRunning = 2,
    kExportStopped = 3,
    kExportFailing = 4
};

struct ExportStatusLook {
    int stringId;
    ColorRef colour;
};
ExportStatusLook ExportStatusLookOf(int kind);

class ExportStatusKeeper final {
public:
    enum class Change {
        Refused, // not a kind for the export's state: nothing changes
        Kept,    // the kind is set, the failure stays shown over it
        Shown,   // the kind is set and shown
    };

    // Sets kind (0-3): running only while the export runs, stopped only while it does not; with
    // showRunningAgain false, running while already running changes nothing. While writes fail on
    // a running export, enabled and running wait behind the failure (the page's parameters still
    // follow the kind: they are how the user points the export at another disk); any other kind
    // ends the failure.
    Change Set(int kind, bool running, bool showRunningAgain);
    // A new session: the failures of an earlier one are over.
    void NewSession();
    // A write failed: the page shows kExportFailing.
    void WriteFailed();
    // Writes work again, or the file closed: the kind to show again, none when nothing failed.
    std::optional<int> FailuresOver();
    // The failure while it lasts, else the kind.
    int Shown() const;

private:
    mutable std::mutex m_lock;
    int m_kind = kExportDisabled;
    bool m_failing = false;
};

} // namespace ondara
