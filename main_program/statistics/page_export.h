#pragma once

// The export group of a statistics page without its widgets, the same for the sender statistics
// page and the receiver page: the part's writer, the status it shows and the writer's events. The
// page opens the file (OnStartExport), closes it (StopExport) and sets the status kinds; the
// writer stops the export on a failure and tells failed and resumed writes.

#include "main_program/core/context_image.h"
#include "main_program/statistics/export_status.h"
#include "main_program/statistics/export_writer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ondara {

struct TrafficState;

// StartExport's answers to the remote commands, per part.
inline constexpr int kStartExportOk = 0;
inline constexpr int kStartExportCannotOpen = 16;
inline constexpr int kStartExportRefused = 18;
inline constexpr int kStartReceiverExportOk = 0;
inline constexpr int kStartReceiverExportCannotOpen = 17;
inline constexpr int kStartReceiverExportRefused = 19;

class PageExport : private ExportWriterEvents {
public:
    PageExport(const PageExport&) = delete;
    PageExport& operator=(const PageExport&) = delete;

    // Opens the file of the part's export parameters: the writer's result (kExportOpened, ...).
    // Once open the Parameters button is greyed; the sender's status shows "Export is enabled"
    // until a run shows it running (which enables its Parameters again), the receiver's keeps the
    // kind its start showed.
    int OnStartExport();
    // The same for the remote commands: 0 started; the file cannot be opened: 16 (sender), 17
    // (receiver); any other refusal: 18 (sender), 19 (receiver).
    int StartExport();
    // Writes the END rows still owed and closes the file.
    void StopExport();
    // Kinds 0-3. While writes fail, running and enabled wait behind the failing status. The
    // Parameters button follows the kind: enabled with 0 and 1.
    void SetExportStatus(int kind);
    // The kind shown (kExportFailing included).
    int ExportStatus() const;
    bool ExportRunning() const { return m_writer.IsOpen(); }
    ExportWriter& Writer() { return m_writer; }

protected:
    // boxesToTrace: whether the writer's boxes go to the trace instead (a scenario runs, the
    // program is ending). controls: the page's, none until it exists.
    PageExport(TrafficState& traffic, ContextImage& image, const std::atomic<std::uint32_t>& usedUnit,
               bool receiverPart, ExportStatusKeeper::RunningAgain runningAgain, UtcClock clock,
               std::function<bool()> boxesToTrace, ExportControls* controls = nullptr);
    ~PageExport() override = default;

    // The export parameters were confirmed with OK while the export ran: the session ends (the END
    // rows of the runs going); its file. With `nextFollows` the next session opens at once
    // (OnStartExport): it takes in every run whose own rows the closed one did not write, those
    // that begin or end in between too, and none twice (ExportWriter::CloseWithEndRows). Without a
    // session then, ExportWriter::ReleaseRuns.
    std::string EndSessionForNewParameters(bool nextFollows);
    // Once the outcome is known, the trace says what followed that end: the end of the export when
    // the new parameters disable it; else with no new session tried (reopened none), its start at
    // the part's next start; else the new session going on, or the export's end with its reason
    // when it could not open.
    void TraceSessionEnd(const std::string& path, std::optional<int> reopened);
    // The same for a session the new parameters opened with none running before (the export
    // turned on again): it begins, or not with its reason.
    void TraceSessionBegin(int opened);
    // The page's controls; nullptr: none.
    void SetControls(ExportControls* controls);
    ExportControls& Controls();
    ExportParameters& Parameters();

private:
    void EndSession(bool nextFollows);
    void ExportStopped() override;
    void ExportWriteFailed() override;
    void ExportWritesResumed() override;
    bool BoxesToTrace() override;

    ContextImage& m_exportImage;
    const bool m_receiverPart;
    const std::function<bool()> m_boxesToTrace;
    std::atomic<ExportControls*> m_controls;
    ExportWriter m_writer;
    ExportStatusKeeper m_exportStatus;
};

} // namespace ondara
