#include "main_program/statistics/receiver_export_state.h"

#include "main_program/resources/strings.h"
#include "main_program/statistics/sender_statistics_state.h"

#include <optional>
#include <utility>

namespace ondara {

ReceiverExportState::ReceiverExportState(TrafficState& traffic, ContextImage& image,
                                         const std::atomic<std::uint32_t>& usedUnit, UtcClock clock,
                                         std::function<bool()> receiving,
                                         std::function<bool()> scenarioRunning)
    : m_image(image), m_receiving(std::move(receiving)), m_scenarioRunning(std::move(scenarioRunning)),
      m_writer(traffic, usedUnit, true, *this, std::move(clock)) {}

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
    if (const std::optional<int> kind = m_exportStatus.FailuresOver()) {
        ShowExportStatusLook(*kind);
    }
}

void ReceiverExportState::ExportStopped() {
    OnStopExport();
    ShowExportStatus(kExportStopped);
}

void ReceiverExportState::ExportWriteFailed() {
    m_exportStatus.WriteFailed();
    ShowExportStatusLook(kExportFailing);
}

void ReceiverExportState::ExportWritesResumed() {
    if (const std::optional<int> kind = m_exportStatus.FailuresOver()) {
        ShowExportStatusLook(*kind);
    }
}

int ReceiverExportState::ExportStatus() const {
    return m_exportStatus.Shown();
}

void ReceiverExportState::ShowExportStatus(int kind) {
    const ExportStatusKeeper::Change change = m_exportStatus.Set(kind, ExportRunning(), true);
    if (change == ExportStatusKeeper::Change::Refused) {
        return;
    }
    if (change == ExportStatusKeeper::Change::Shown) {
        ShowExportStatusLook(kind);
    }
    Services().EnableExportParameters(kind == kExportDisabled || kind == kExportEnabled);
}

void ReceiverExportState::ShowExportStatusLook(int kind) {
    const ExportStatusLook look = ExportStatusLookOf(kind);
    Services().ShowExportStatus(LoadString(look.stringId), look.colour, kind == kExportRunning);
}

} // namespace ondara
