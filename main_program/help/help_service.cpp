/*
 * Answers a request for help by turning a help key into a page of the guide and showing that page
 * in one reused window. Show runs the steps in order, folder check, page lookup, then viewer, and
 * the first failing step leaves its code for the single warning box at the end. The viewer is
 * created by the first request that gets as far as needing it.
 */
#include "main_program/help/help_service.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "common/widgets/window_forward.h"
#include "main_program/core/settings.h"
#include "main_program/help/help_codes.h"
#include "main_program/help/help_index.h"
#include "main_program/help/help_viewer.h"
#include "platform/program_path.h"

#include <QApplication>

namespace ondara {

namespace {

// The wait cursor for the whole of a request.
class WaitCursor final {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

std::string ProgramFolder() {
    const std::string path = platform::RunningProgramPath();
    const auto slash = path.rfind('/');
    // "/opt/ondara/main" gives "/opt/ondara"; a path without a slash gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HelpService::HelpService(std::string folder) : m_folder(std::move(folder)) {}

HelpService::~HelpService() {
    // The viewer has no parent widget to delete it, so its life ends here; if it is already gone
    // the QPointer is null and the delete does nothing.
    delete m_viewer.data();
}

bool HelpService::ShowHelpPage(const std::string& key) {
    return Show(key) == kHelpNoError;
}

int HelpService::Show(const std::string& key) {
    WaitCursor wait;
    Trace(kTraceGeneral, "ShowHelpPage page '%s'", key.c_str());
    int code = CheckHelpReady(m_folder);
    HelpPageLookup lookup;
    if (code == kHelpNoError) {
        lookup = GetHelpPage(m_folder, key);
        code = lookup.code;
    }
    if (code == kHelpNoError) {
        if (!m_viewer) {
            m_viewer = new HelpViewer;
        }
        if (m_viewer->Open(QString::fromStdString(lookup.guidePath), lookup.page)) {
            m_helpOpened = true;
            BringForward(*m_viewer, ForwardCause::UserAction);
        } else {
            Trace(kTraceGeneral, "Ondr:The help viewer can't open '%s'", lookup.guidePath.c_str());
            code = kHelpViewerError;
        }
    }
    if (code != kHelpNoError) {
        Trace(kTraceThreads, "HELP export stats '%s'", HelpCodeName(code));
        // A failed load leaves the viewer with no pages, while a failed lookup leaves an earlier
        // guide open and still readable, so only the empty window is hidden.
        if (m_viewer && m_viewer->PageCount() == 0) {
            m_viewer->hide(); // nothing to show: no empty window stays behind the message
        }
        CurrentPrompt().Show(
            {kProductTitle, HelpErrorText(code, key), PromptIcon::Warning, PromptButtons::Ok});
    }
    return code;
}

void HelpService::CloseDocument() {
    if (m_viewer) {
        m_viewer->close();
    }
    if (m_helpOpened) {
        Trace(kTraceGeneral, "Ondr:Closing '%s' ret %d", GuidePath(m_folder).c_str(), 0);
    }
    // The QPointer turns null with this delete, so the destructor finds nothing left and a later
    // Show would build a new viewer.
    delete m_viewer.data();
}

} // namespace ondara
