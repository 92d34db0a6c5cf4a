/*
 * Decides what confirmed parameters do to the receiver export and which status they lead to. On OK
 * a running session is closed, the page is refreshed, and a new session is tried if receiving goes
 * on with the export enabled; the trace comes last, when the outcome is known.
 */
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
    // Only Start Receiving opens the receiver export: while receiving, OK takes its place.
    const bool opens = Receiving() && params.enabled != 0;
    std::optional<std::string> ended;
    if (ExportRunning()) {
        ended = EndSessionForNewParameters(opens);
        // With `defined` at 0, UpdateExportButtons below takes its first branch: both buttons off
        // and the disabled status.
        if (params.enabled == 0) {
            params.defined = 0;
        }
    } else {
        params.defined = 1;
    }
    // Goes before OnStartExport: run after it, the enabled status could turn the greyed Parameters
    // button on again.
    UpdateExportButtons();
    std::optional<int> opened;
    if (opens && !ExportRunning()) {
        opened = OnStartExport();
    }
    // The runs kept for a session that did not open go.
    Writer().ReleaseRuns();
    // `ended` is tested first, since both are set when a session was closed and a new one tried.
    if (ended) {
        TraceSessionEnd(*ended, opened);
    } else if (opened) {
        TraceSessionBegin(*opened);
    }
}

} // namespace ondara
