#include "main_program/statistics/export_status.h"

#include <utility>

namespace ondara {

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

ExportStatusKeeper::Change ExportStatusKeeper::Set(int kind, bool running, bool showRunningAgain) {
    if (kind < kExportDisabled || kind > kExportStopped || (kind == kExportRunning && !running) ||
        (kind == kExportStopped && running)) {
        return Change::Refused;
    }
    std::lock_guard lock(m_lock);
    if (kind == kExportRunning && !showRunningAgain && m_kind == kExportRunning) {
        return Change::Refused;
    }
    m_kind = kind;
    if (m_failing && running && (kind == kExportEnabled || kind == kExportRunning)) {
        return Change::Kept;
    }
    m_failing = false;
    return Change::Shown;
}

void ExportStatusKeeper::NewSession() {
    std::lock_guard lock(m_lock);
    m_failing = false;
}

void ExportStatusKeeper::WriteFailed() {
    std::lock_guard lock(m_lock);
    m_failing = true;
}

std::optional<int> ExportStatusKeeper::FailuresOver() {
    std::lock_guard lock(m_lock);
    if (!std::exchange(m_failing, false)) {
        return std::nullopt;
    }
    return m_kind;
}

int ExportStatusKeeper::Shown() const {
    std::lock_guard lock(m_lock);
    return m_failing ? kExportFailing : m_kind;
}

} // namespace ondara
