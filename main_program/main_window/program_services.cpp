/*
 * Passes requests from the rest of the program on to the job, the file server and the main window.
 * What concerns the window goes through OnWindow, which posts it and drops it when no window is
 * set by the time it runs, so these calls return no result. The state kept here is the window
 * pointer, the readiness and session flags, and the two automation error texts, which share one
 * lock. SetWindow must have been given a window before posted window calls or the file dialog can
 * have an effect.
 */
#include "main_program/main_window/program_services.h"

#include "common/gui_thread_call.h"
#include "common/widgets/file_dialog_size.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/statistics/widgets/scenario_pages.h"
#include "main_program/statistics/widgets/throughput_page.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace ondara {

namespace {

constexpr const char* kContextFilter = "Ondara V2 Vareveze context (*.Ctx)";
constexpr const char* kContextSuffix = "Ctx";

} // namespace

ProgramServices::ProgramServices(MainJob& job, FileReceivingThread& fileServer)
    : m_job(job), m_fileServer(fileServer) {}

// m_window is tested when the posted call runs, not when it is posted, so a call still waiting
// after SetWindow(nullptr) does nothing. f is held by copy and may run after the caller has
// returned: the lambdas passed in must capture values, not references.
template <typename F> void ProgramServices::OnWindow(F f) {
    PostBehind(this, [this, f] {
        if (m_window) {
            f(*m_window);
        }
    });
}

ProgramServices::~ProgramServices() = default;

// The flag is raised before the job is told, so whatever BeginEnding sets off already finds it
// set.
void ProgramServices::SetSessionEnding() {
    m_sessionEnding.store(true);
    m_job.BeginEnding();
}

// Taking the window away also withdraws readiness, so GuiReady() turns false and
// MainWindowHandle() gives 0. Setting a window does not raise the flag by itself.
void ProgramServices::SetWindow(COndaraDlg* window) {
    m_window = window;
    if (window == nullptr) {
        m_pagesReady.store(false);
    }
}

bool ProgramServices::AnyConnectionActive() {
    return IsAnySenderCnxActive(m_job.Traffic().senderAccess) || m_job.Receivers().Running();
}

bool ProgramServices::ScenarioRunning() {
    return m_job.ScenarioRunning();
}

// Each part keeps only its latest text; a new one replaces what was not yet taken.
void ProgramServices::SetAutomationError(bool senderPart, const std::string& text) {
    std::lock_guard lock(m_errorLock);
    (senderPart ? m_senderError : m_receiverError) = text;
}

std::string ProgramServices::AutomationError(bool senderPart) {
    std::lock_guard lock(m_errorLock);
    return senderPart ? m_senderError : m_receiverError;
}

// Reads and clears in one step under the lock, so a text set by another thread meanwhile is
// neither lost nor returned twice. AutomationError() leaves the text in place.
std::string ProgramServices::TakeAutomationError(bool senderPart) {
    std::lock_guard lock(m_errorLock);
    std::string& text = senderPart ? m_senderError : m_receiverError;
    std::string taken;
    taken.swap(text);
    return taken;
}

void ProgramServices::SetAutoCompleteActive(bool active) {
    m_job.State().AutoCompleteActive.store(active);
}

bool ProgramServices::StopFileReceivingThread(bool quiet) {
    return m_fileServer.Stop(quiet);
}

void ProgramServices::StartFileReceivingThreadIfStopped() {
    // After a load serving listens on the loaded context's port, also when it was running.
    m_fileServer.StartOrFollowContext();
}

void ProgramServices::ClearFileReceivingStop() {
    m_fileServer.ClearFileReceivingStopRequest();
}

bool ProgramServices::CloseReceiverExportFile() {
    return m_job.ReceiverExport().Close();
}

bool ProgramServices::CloseSenderExportFile() {
    // Asked before StopExport(), because the caller is told whether an export was running when the
    // call came.
    const bool wasOpen = m_job.SenderStatistics().ExportRunning();
    m_job.SenderStatistics().StopExport();
    return wasOpen;
}

void ProgramServices::SetRowInterfaceAddresses(bool senderSide, int row,
                                               const InterfaceTextAddresses& addresses) {
    CnxRows& rows = m_job.State().rows;
    // A row outside 0 to kCnxCount - 1, or a side whose page does not exist, leaves the bindings
    // untouched.
    if (row < 0 || row >= kCnxCount ||
        !(senderSide ? rows.senderPageExists : rows.receiverPageExists).load()) {
        return;
    }
    // The loaded interface text names the addresses the row used; the reload looks them up again.
    InterfaceBinding binding = rows.Binding(!senderSide, row);
    // Only the address families present are replaced in this copy of the binding; with IPv4 alone,
    // the row keeps its former IPv6 address.
    if (addresses.hasIPv4) {
        binding.ipv4Address = addresses.ipv4;
    }
    if (addresses.hasIPv6) {
        std::copy(std::begin(addresses.ipv6), std::end(addresses.ipv6), binding.ipv6Address.begin());
    }
    // The row functions take a receiver flag first, hence the negated senderSide here and in the
    // read above.
    rows.SetBinding(!senderSide, row, binding);
}

void ProgramServices::LoadRows(bool senderSide) {
    m_job.LoadRows(senderSide);
}

void ProgramServices::InitSenderStatisticsFromContext() {
    m_job.SenderStatistics().InitFromContext();
}

void ProgramServices::InitGraphControls() {
    OnWindow([](COndaraDlg& window) {
        // The window makes its pages one by one, so it can exist before this one does; the request
        // is then dropped.
        if (window.ThroughputPage() != nullptr) {
            window.ThroughputPage()->InitControls();
        }
    });
}

void ProgramServices::FillScenarioSenderPage() {
    m_job.ScenarioPages().FillScenarioSenderPage();
}

void ProgramServices::SetMainWindowTitle(const std::string& title) {
    OnWindow([title](COndaraDlg& window) { window.setWindowTitle(QString::fromStdString(title)); });
}

void ProgramServices::ResetStartStopButtons() {
    OnWindow([](COndaraDlg& window) { window.ResetStartStopButtons(); });
}

void ProgramServices::AddRecentContext(const std::string& path) {
    OnWindow([path](COndaraDlg& window) { window.AddRecentContext(path); });
}

std::optional<std::string> ProgramServices::ChooseOpenPath() {
    return ChoosePath(false, {});
}

std::optional<std::string> ProgramServices::ChooseSavePath(const std::string& initialPath) {
    return ChoosePath(true, initialPath);
}

// A chooser set in m_pathChooser answers in place of the dialog, before the thread and window
// checks. An empty result means either that the user cancelled or that no dialog could be shown,
// and callers cannot tell the two apart.
std::optional<std::string> ProgramServices::ChoosePath(bool save, const std::string& initialPath) {
    if (m_pathChooser) {
        return m_pathChooser(save, initialPath);
    }
    // Only the GUI thread opens a dialog, and only where someone can answer it.
    if (QThread::currentThread() != thread() || !m_window ||
        QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return std::nullopt;
    }
    QFileDialog dialog(m_window, {}, QString::fromStdString(m_userFilesFolder),
                       QString::fromUtf8(kContextFilter));
    // A name typed without a suffix gets this one: "test" comes back as "test.Ctx".
    dialog.setDefaultSuffix(QString::fromUtf8(kContextSuffix));
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!initialPath.empty()) {
            dialog.selectFile(QString::fromStdString(initialPath));
        }
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

// Needs both flags: the one SetWindow(nullptr) clears and the one in the context state.
bool ProgramServices::GuiReady() {
    return m_pagesReady.load() && m_job.State().guiReady.load();
}

// The process id serves as the handle, and 0 says that the window is not ready yet or already
// gone.
std::uint32_t ProgramServices::MainWindowHandle() {
    return GuiReady() ? static_cast<std::uint32_t>(::getpid()) : 0;
}

void ProgramServices::PostScenarioStart() {
    OnWindow([](COndaraDlg& window) { window.OnScenarioStart(); });
}

void ProgramServices::PostScenarioEnd(bool stopAll) {
    OnWindow([stopAll](COndaraDlg& window) { window.OnScenarioEnd(stopAll); });
}

void ProgramServices::EnableStartButton(bool enable) {
    OnWindow([enable](COndaraDlg& window) { window.EnableStartButton(enable); });
}

void ProgramServices::EnableMenuBar(bool enable) {
    OnWindow([enable](COndaraDlg& window) { window.EnableMenuBar(enable); });
}

bool ProgramServices::SenderCnxRunning(int cnx) {
    // The range test comes first, so a number outside the table answers false without indexing it.
    return cnx >= 0 && cnx < kCnxCount &&
           m_job.Traffic().SenderStatus[static_cast<std::size_t>(cnx)].running.Load() != 0;
}

bool ProgramServices::ReceiverCnxStarted(int cnx) {
    return cnx >= 0 && cnx < kCnxCount &&
           m_job.Traffic().ReceiverStatus[static_cast<std::size_t>(cnx)].started.Load() != 0;
}

void ProgramServices::UpdateTitle() {
    // The title is worked out from the state as it is when the posted call runs. The ondara::
    // prefix is needed: without it the name would find this member, which takes no arguments.
    PostBehind(this, [this] { ondara::UpdateTitle(m_job.State(), *this); });
}

} // namespace ondara
