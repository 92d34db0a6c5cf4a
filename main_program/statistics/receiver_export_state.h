#pragma once

// The receiver page's export group without its widgets: the receiver export file is opened by
// Start Receiving (or a remote command) and closed by Stop Receiving, the writer or a remote
// command; its status text and colour follow the page's four kinds.

#include "main_program/core/context_image.h"
#include "main_program/statistics/export_status.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/statistic_cells.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace ondara {

inline constexpr int kStartReceiverExportOk = 0;
inline constexpr int kStartReceiverExportCannotOpen = 17;
inline constexpr int kStartReceiverExportRefused = 19;

// The export controls of the receiver page; empty until the page exists. Called on the GUI thread.
class ReceiverExportServices {
public:
    virtual ~ReceiverExportServices() = default;
    // The hidden export Start and Stop buttons (Stop with the active look while enabled).
    virtual void SetExportButtons(bool /*startEnabled*/, bool /*stopEnabled*/) {}
    virtual void EnableExportParameters(bool /*enable*/) {}
    virtual void ShowExportStatus(const std::string& /*text*/, ColorRef /*colour*/, bool /*activityBar*/) {}
};

class ReceiverExportState final : private ExportWriterEvents {
public:
    // receiving: whether Start Receiving runs (none: never); boxesToTrace: whether the export's
    // boxes go to the trace instead (a scenario runs, the program is ending).
    ReceiverExportState(TrafficState& traffic, ContextImage& image,
                        const std::atomic<std::uint32_t>& usedUnit, UtcClock clock,
                        std::function<bool()> receiving, std::function<bool()> boxesToTrace);
    ReceiverExportState(const ReceiverExportState&) = delete;
    ReceiverExportState& operator=(const ReceiverExportState&) = delete;

    // The page's controls; nullptr: none.
    void SetServices(ReceiverExportServices* services);

    void UpdateExportButtons();
    // Opens the file of ReceiverExportParameters; the writer's result (kExportOpened, ...).
    int OnStartExport();
    // The same for the remote commands: 0 started, 17 cannot open, 19 any other refusal.
    int StartExport();
    // Writes the END rows still owed and closes the file.
    void OnStopExport();
    // Kind 0-3; kind 2 only while the export runs, kind 3 only while it does not. The export Start
    // and Stop buttons stay hidden in every kind. While writes fail, running and enabled wait
    // behind the failing status.
    void ShowExportStatus(int kind);
    // The kind shown (kExportFailing included).
    int ExportStatus() const;
    bool ExportRunning() const { return m_writer.IsOpen(); }
    ExportWriter& Writer() { return m_writer; }

private:
    void ExportStopped() override;
    void ExportWriteFailed() override;
    void ExportWritesResumed() override;
    bool BoxesToTrace() override { return m_boxesToTrace(); }
    ReceiverExportServices& Services();

    ContextImage& m_image;
    std::function<bool()> m_receiving;
    std::function<bool()> m_boxesToTrace;
    ExportWriter m_writer;
    std::atomic<ReceiverExportServices*> m_services{nullptr};
    ExportStatusKeeper m_exportStatus;
};

} // namespace ondara
