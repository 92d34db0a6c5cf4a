#include "main_program/statistics/receiver_export_state.h"

#include "main_program/statistics/sender_statistics_state.h"

#include <utility>

namespace ondara {

ReceiverExportState::ReceiverExportState(TrafficState& traffic, ContextImage& image,
                                         const std::atomic<std::uint32_t>& usedUnit, UtcClock clock,
                                         std::function<bool()> receiving, std::function<bool()> boxesToTrace)
    : m_image(image), m_receiving(std::move(receiving)), m_boxesToTrace(std::move(boxesToTrace)),
      m_writer(traffic, usedUnit, true, *this, std::move(clock)),
      // Each row's start shows running again.
      m_exportStatus(ExportStatusKeeper::RunningAgain::Shown,
                     [this](const std::string& text, ColorRef colour, bool activityBar) {
                         Services().ShowExportStatus(text, colour, activityBar);
                     }) {}

void ReceiverExportState::SetServices(ReceiverExportServices* services) {
    m_services.store(services);
}

ReceiverExportServices& ReceiverExportState::Services() {
    static ReceiverExportServices none;
    ReceiverExportServices* services = m_services.load();
    return services != nullptr ? *services : none;
}

void ReceiverExportState::UpdateExportButtons() {
    const ExportParameters& params = m_image.ReceiverExportParameters;
    if (params.defined == 0) {
        Services().SetExportButtons(false, false);
        ShowExportStatus(kExportDisabled);
        return;
    }
    if (m_receiving && m_receiving()) {
        Services().SetExportButtons(true, false);
    }
    ShowExportStatus(params.enabled != 0 ? kExportEnabled : kExportDisabled);
}

int ReceiverExportState::OnStartExport() {
    m_exportStatus.NewSession();
    const int result = m_writer.Open(m_image.ReceiverExportParameters);
    if (result == kExportOpened) {
        Services().SetExportButtons(false, true);
        Services().EnableExportParameters(false);
    }
    return result;
}

int ReceiverExportState::StartExport() {
    const int result = OnStartExport();
    if (result == kExportOpened) {
        return kStartReceiverExportOk;
    }
    return result == kExportCannotOpen ? kStartReceiverExportCannotOpen : kStartReceiverExportRefused;
}

void ReceiverExportState::OnStopExport() {
    m_writer.CloseWithEndRows(m_image);
    Services().SetExportButtons(true, false);
    Services().EnableExportParameters(true);
    // A closed file fails no more: its kind is shown again until the caller sets another.
    m_exportStatus.FailuresOver();
}

void ReceiverExportState::ExportStopped() {
    OnStopExport();
    ShowExportStatus(kExportStopped);
}

void ReceiverExportState::ExportWriteFailed() {
    m_exportStatus.WriteFailed();
}

void ReceiverExportState::ExportWritesResumed() {
    m_exportStatus.FailuresOver();
}

int ReceiverExportState::ExportStatus() const {
    return m_exportStatus.Shown();
}

void ReceiverExportState::ShowExportStatus(int kind) {
    if (m_exportStatus.Set(kind, ExportRunning()) == ExportStatusKeeper::Change::Refused) {
        return;
    }
    Services().EnableExportParameters(kind == kExportDisabled || kind == kExportEnabled);
}

} // namespace ondara
