#include "main_program/statistics/receiver_export_state.h"

#include <optional>
#include <utility>

namespace ondara {

ReceiverExportState::ReceiverExportState(TrafficState& traffic, ContextImage& image,
                                         const std::atomic<std::uint32_t>& usedUnit, UtcClock clock,
                                         std::function<bool()> receiving, std::function<bool()> boxesToTrace)
    // Each row's start shows running again.
    : PageExport(traffic, image, usedUnit, true, ExportStatusKeeper::RunningAgain::Shown, std::move(clock),
                 std::move(boxesToTrace)),
      m_receiving(std::move(receiving)) {}

void ReceiverExportState::UpdateExportButtons() {
    const ExportParameters& params = Parameters();
    if (params.defined == 0) {
        Controls().SetExportButtons(false, false);
        SetExportStatus(kExportDisabled);
        return;
    }
    if (Receiving()) {
        Controls().SetExportButtons(true, false);
    }
    SetExportStatus(params.enabled != 0 ? kExportEnabled : kExportDisabled);
}

void ReceiverExportState::OnExportParametersConfirmed() {
    ExportParameters& params = Parameters();
    const bool receiving = Receiving();
    std::optional<EndedSession> ended;
    if (ExportRunning()) {
        ended = EndSessionForNewParameters();
        if (params.enabled == 0) {
            params.defined = 0;
        }
    } else {
        params.defined = 1;
    }
    UpdateExportButtons();
    // Only Start Receiving opens the receiver export: while receiving, OK takes its place.
    std::optional<int> reopened;
    if (receiving && params.enabled != 0 && !ExportRunning()) {
        reopened = OnStartExport();
        if (ended && *reopened == kExportOpened) {
            for (int n = 0; n < kCnxCount; ++n) {
                Writer().IncludeRunsAfter(n, ended->runs[static_cast<std::size_t>(n)]);
            }
        }
    }
    if (ended) {
        TraceSessionEnd(ended->path, reopened);
    }
}

} // namespace ondara
