/*
 * Ties one part's export writer to the status and buttons of its page. Starting opens the writer
 * with the part's parameters, and both ways of ending go through EndSession. The writer reports
 * back through event methods, which close the session or pass failed and resumed writes to the
 * status keeper. The page's controls are looked up through Controls() at the time of use, so they
 * may be set or taken away while an export runs.
 */
#include "main_program/statistics/page_export.h"

#include "common/text_field.h"
#include "common/trace.h"

#include <optional>
#include <string>
#include <utility>

namespace ondara {

// The writer and the status keeper both call back into this object. m_controls is declared ahead
// of them, so it is set before either is built.
PageExport::PageExport(TrafficState& traffic, ContextImage& image, const std::atomic<std::uint32_t>& usedUnit,
                       bool receiverPart, ExportStatusKeeper::RunningAgain runningAgain, UtcClock clock,
                       std::function<bool()> boxesToTrace, ExportControls* controls)
    : m_exportImage(image), m_receiverPart(receiverPart), m_boxesToTrace(std::move(boxesToTrace)),
      m_controls(controls), m_writer(traffic, usedUnit, receiverPart, *this, std::move(clock)),
      m_exportStatus(runningAgain, [this](const std::string& text, ColorRef colour, bool activityBar) {
          Controls().ShowExportStatus(text, colour, activityBar);
      }) {}

void PageExport::SetControls(ExportControls* controls) {
    m_controls.store(controls);
}

// The pointer is loaded once, so a SetControls between test and use cannot make it null. Without
// controls a shared default object takes the calls. The controls are not owned here and must stay
// alive while a returned reference is in use.
ExportControls& PageExport::Controls() {
    static ExportControls none;
    ExportControls* controls = m_controls.load();
    return controls != nullptr ? *controls : none;
}

ExportParameters& PageExport::Parameters() {
    return m_receiverPart ? m_exportImage.ReceiverExportParameters : m_exportImage.SenderExportParameters;
}

int PageExport::OnStartExport() {
    m_exportStatus.NewSession();
    const int result = m_writer.Open(Parameters());
    if (result == kExportOpened) {
        Controls().SetExportButtons(false, true);
        Controls().EnableExportParameters(false);
        if (!m_receiverPart) {
            SetExportStatus(kExportEnabled);
        }
        // The receiver's starts show their kind before the file opens; its Parameters stay greyed
        // until the last running thread of a row shows the export enabled again.
    }
    return result;
}

// A result other than opened or cannot-open, such as the maximum size reached, ends at the last
// return: 18 or 19.
int PageExport::StartExport() {
    const int result = OnStartExport();
    if (result == kExportOpened) {
        return m_receiverPart ? kStartReceiverExportOk : kStartExportOk;
    }
    if (result == kExportCannotOpen) {
        return m_receiverPart ? kStartReceiverExportCannotOpen : kStartExportCannotOpen;
    }
    return m_receiverPart ? kStartReceiverExportRefused : kStartExportRefused;
}

void PageExport::StopExport() {
    EndSession(false);
}

// The close comes first, as it still writes END rows to the open file.
void PageExport::EndSession(bool nextFollows) {
    m_writer.CloseWithEndRows(m_exportImage, nextFollows);
    Controls().SetExportButtons(true, false);
    Controls().EnableExportParameters(true);
    // A closed file fails no more: its kind is shown again until the caller sets another.
    m_exportStatus.FailuresOver();
}

std::string PageExport::EndSessionForNewParameters(bool nextFollows) {
    // Taken from the writer, since the parameters may already name the next file.
    std::string path = m_writer.Path();
    EndSession(nextFollows);
    return path;
}

// Must run after any reopening, as it reads the new parameters and that result. A disabled export
// is told first, whatever `reopened` holds; the empty optional is ruled out before it is
// dereferenced.
void PageExport::TraceSessionEnd(const std::string& path, std::optional<int> reopened) {
    const char* part = m_receiverPart ? "receiver" : "sender";
    if (Parameters().enabled == 0) {
        Trace(kTraceGeneral, "Ondr:The %s export to %s ends: its parameters disable it", part, path.c_str());
    } else if (!reopened) {
        Trace(kTraceGeneral,
              "Ondr:The %s export to %s is closed: its new parameters take effect at the next start", part,
              path.c_str());
    } else if (*reopened == kExportOpened) {
        Trace(kTraceGeneral, "Ondr:The %s export to %s goes on with its new parameters", part, path.c_str());
    } else {
        Trace(kTraceGeneral,
              "Ondr:The %s export to %s ends: %s cannot be opened with its new parameters (%s)", part,
              path.c_str(), TextString(Parameters().fileName).c_str(),
              *reopened == kExportCannotOpen ? "open failed" : "maximum size reached");
    }
}

void PageExport::TraceSessionBegin(int opened) {
    const char* part = m_receiverPart ? "receiver" : "sender";
    const std::string path = TextString(Parameters().fileName);
    if (opened == kExportOpened) {
        Trace(kTraceGeneral, "Ondr:The %s export to %s begins: its parameters enable it", part, path.c_str());
    } else {
        Trace(kTraceGeneral,
              "Ondr:The %s export does not begin: %s cannot be opened with its new parameters (%s)", part,
              path.c_str(), opened == kExportCannotOpen ? "open failed" : "maximum size reached");
    }
}

void PageExport::SetExportStatus(int kind) {
    if (m_exportStatus.Set(kind, ExportRunning()) == ExportStatusKeeper::Change::Refused) {
        return;
    }
    Controls().EnableExportParameters(kind == kExportDisabled || kind == kExportEnabled);
}

int PageExport::ExportStatus() const {
    return m_exportStatus.Shown();
}

// The writer calls this and is itself called again to close. The stopped kind is set last:
// EndSession enables the Parameters button, which this kind greys again.
void PageExport::ExportStopped() {
    StopExport();
    SetExportStatus(kExportStopped);
}

void PageExport::ExportWriteFailed() {
    m_exportStatus.WriteFailed();
}

void PageExport::ExportWritesResumed() {
    m_exportStatus.FailuresOver();
}

bool PageExport::BoxesToTrace() {
    return m_boxesToTrace && m_boxesToTrace();
}

} // namespace ondara
