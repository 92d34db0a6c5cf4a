#pragma once

// The export status of a statistics page, the same for the sender and the receiver export: the
// kind its callers set and, over it, the failure while a run of failed writes lasts. The GUI
// thread sets kinds and they are shown at once; the writer's events (any thread that writes
// rows, under the writer's lock, so in the order of the writes) report failed and resumed writes,
// and the page then looks on the GUI thread at what the last write left.

#include "main_program/statistics/statistic_cells.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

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

// The export controls of a page. Called on whichever thread changes the export: the page posts
// them to its own thread.
class ExportControls {
public:
    virtual ~ExportControls() = default;
    // The hidden export Start and Stop buttons (Stop with the active look while enabled).
    virtual void SetExportButtons(bool /*startEnabled*/, bool /*stopEnabled*/) {}
    virtual void EnableExportParameters(bool /*enable*/) {}
    virtual void ShowExportStatus(const std::string& /*text*/, ColorRef /*colour*/, bool /*activityBar*/) {}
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
    // Running set again while running: shown again (the receiver page) or refused (the sender page).
    enum class RunningAgain { Refused, Shown };
    // Puts a status on the page: its text, colour and whether the activity bar runs.
    using ShowStatus = std::function<void(const std::string& text, ColorRef colour, bool activityBar)>;

    ExportStatusKeeper(RunningAgain runningAgain, ShowStatus show);
    ~ExportStatusKeeper();
    ExportStatusKeeper(const ExportStatusKeeper&) = delete;
    ExportStatusKeeper& operator=(const ExportStatusKeeper&) = delete;

    // Sets kind (0-3) and shows it: running only while the export runs, stopped only while it does
    // not. While writes fail on a running export, enabled and running wait behind the failure (the
    // page's parameters still follow the kind: they are how the user points the export at another
    // disk); any other kind ends the failure.
    Change Set(int kind, bool running);
    // A new session: the failures of an earlier one are over.
    void NewSession();
    // A write failed: the page shows kExportFailing.
    void WriteFailed();
    // Writes work again, or the file closed: the kind set meanwhile is shown again.
    void FailuresOver();
    // The failure while it lasts, else the kind.
    int Shown() const;

private:
    void Show(int kind) const;
    // On the GUI thread as its turn comes (at once in a process without one): whatever order the
    // writing threads told their changes in, the last look shows the last write's state.
    void LookLater();

    const RunningAgain m_runningAgain;
    const ShowStatus m_show;
    mutable std::mutex m_lock;
    int m_kind = kExportDisabled;
    bool m_failing = false;
    // What a look posted to the GUI thread finds: nothing once the keeper is gone.
    std::shared_ptr<const ExportStatusKeeper*> m_self;
};

} // namespace ondara
