/*
 * Keeps a status kind and a failure flag under one mutex and turns what they amount to into a
 * text, a colour and an activity bar. Set shows its kind directly, while WriteFailed and
 * FailuresOver change only the flag and queue a look that reads the state when it runs.
 */
#include "main_program/statistics/export_status.h"

#include "common/gui_thread_call.h"
#include "main_program/resources/strings.h"

#include <utility>

namespace ondara {

// A kind outside the enum gets the disabled look.
ExportStatusLook ExportStatusLookOf(int kind) {
    switch (kind) {
    case kExportEnabled:
        return {214, 0x800000};
    case kExportRunning:
        return {215, 0x009000};
    case kExportStopped:
        return {216, 0x0000FF};
    case kExportFailing:
        return {61292, 0x0000FF};
    default:
        return {217, 0x000000};
    }
}

ExportStatusKeeper::ExportStatusKeeper(RunningAgain runningAgain, ShowStatus show)
    : m_runningAgain(runningAgain), m_show(std::move(show)),
      m_self(std::make_shared<const ExportStatusKeeper*>(this)) {}

ExportStatusKeeper::~ExportStatusKeeper() = default;

ExportStatusKeeper::Change ExportStatusKeeper::Set(int kind, bool running) {
    // The range stops at kExportStopped, so kExportFailing can't be set here.
    if (kind < kExportDisabled || kind > kExportStopped || (kind == kExportRunning && !running) ||
        (kind == kExportStopped && running)) {
        return Change::Refused;
    }
    {
        std::lock_guard lock(m_lock);
        if (kind == kExportRunning && m_runningAgain == RunningAgain::Refused && m_kind == kExportRunning) {
            return Change::Refused;
        }
        // Stored even when the failure hides it: after Set(1, true) returns Kept, FailuresOver
        // brings 1 back.
        m_kind = kind;
        if (m_failing && running && (kind == kExportEnabled || kind == kExportRunning)) {
            return Change::Kept;
        }
        m_failing = false;
    }
    // Outside the lock, as m_lock isn't recursive and the callback may call Shown.
    Show(kind);
    return Change::Shown;
}

// Shows nothing itself; the page changes at the next Set or look.
void ExportStatusKeeper::NewSession() {
    std::lock_guard lock(m_lock);
    m_failing = false;
}

void ExportStatusKeeper::WriteFailed() {
    {
        std::lock_guard lock(m_lock);
        m_failing = true;
    }
    LookLater();
}

void ExportStatusKeeper::FailuresOver() {
    {
        std::lock_guard lock(m_lock);
        // Without a failure to end, no look is queued.
        if (!std::exchange(m_failing, false)) {
            return;
        }
    }
    LookLater();
}

int ExportStatusKeeper::Shown() const {
    std::lock_guard lock(m_lock);
    return m_failing ? kExportFailing : m_kind;
}

void ExportStatusKeeper::Show(int kind) const {
    const ExportStatusLook look = ExportStatusLookOf(kind);
    m_show(LoadString(look.stringId), look.colour, kind == kExportRunning);
}

void ExportStatusKeeper::LookLater() {
    // The weak pointer guards the lookup only and doesn't keep the keeper alive during Show.
    auto look = [self = std::weak_ptr<const ExportStatusKeeper*>(m_self)] {
        if (const std::shared_ptr<const ExportStatusKeeper*> keeper = self.lock()) {
            (*keeper)->Show((*keeper)->Shown());
        }
    };
    if (QObject* gui = GuiThreadObject()) {
        PostBehind(gui, std::move(look));
    } else {
        look();
    }
}

} // namespace ondara
