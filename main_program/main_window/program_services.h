#pragma once

// The services the lower layers call, answered by the main window and its work: context files,
// the automation procedures and the file-serving thread. Calls that reach widgets are queued to
// the GUI thread.

#include "main_program/core/context_services.h"
#include "main_program/remote/connection_state_services.h"
#include "main_program/remote/main_window_services.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ondara {

class COndaraDlg;
class FileReceivingThread;
class MainJob;

class ProgramServices final : public QObject,
                              public ContextServices,
                              public MainWindowServices,
                              public ConnectionStateServices {
    Q_OBJECT

public:
    // `fileServer`: the program's file serving, which context loads stop and start again.
    ProgramServices(MainJob& job, FileReceivingThread& fileServer);
    ~ProgramServices() override;

    void SetWindow(COndaraDlg* window);
    // The initial folder of the context file dialogs.
    void SetUserFilesFolder(const std::string& folder) { m_userFilesFolder = folder; }
    // How the context file dialogs are answered: save or open, the initial path; nullopt when
    // cancelled. Tests script it; by default the file dialogs of the window, none offscreen.
    using PathChooser = std::function<std::optional<std::string>(bool save, const std::string& initialPath)>;
    void SetPathChooser(PathChooser chooser) { m_pathChooser = std::move(chooser); }

    // ContextServices.
    bool AnyConnectionActive() override;
    bool ScenarioRunning() override;
    bool SessionEnding() override { return m_sessionEnding.load(); }
    void SetSessionEnding();
    bool AutomationLoadPartIsSender() override { return m_automationPartSender.load(); }
    void SetAutomationPart(bool senderPart) { m_automationPartSender.store(senderPart); }
    void SetAutomationError(bool senderPart, const std::string& text) override;
    std::string AutomationError(bool senderPart);
    // The error text of a part, emptied as it is taken.
    std::string TakeAutomationError(bool senderPart);
    void SetAutoCompleteActive(bool active) override;
    bool StopFileReceivingThread(bool quiet) override;
    void StartFileReceivingThreadIfStopped() override;
    void ClearFileReceivingStop() override;
    bool CloseReceiverExportFile() override;
    bool CloseSenderExportFile() override;
    void SetRowInterfaceAddresses(bool senderSide, int row, const InterfaceTextAddresses& addresses) override;
    void LoadRows(bool senderSide) override;
    void InitSenderStatisticsFromContext() override;
    void InitGraphControls() override;
    // Both the context operations and the automation procedures ask for it.
    void FillScenarioSenderPage() override;
    void SetMainWindowTitle(const std::string& title) override;
    void ResetStartStopButtons() override;
    void AddRecentContext(const std::string& path) override;
    std::optional<std::string> ChooseOpenPath() override;
    std::optional<std::string> ChooseSavePath(const std::string& initialPath) override;

    // The main window has made all its pages and loaded the start context.
    void SetPagesReady(bool ready) { m_pagesReady.store(ready); }

    // MainWindowServices. The automation procedures count the window as ready once its pages
    // exist and the start context is loaded: a ready check earlier could stop file serving that
    // the start context's load then starts again.
    bool GuiReady() override;
    std::uint32_t MainWindowHandle() override;
    void PostScenarioStart() override;
    void PostScenarioEnd(bool stopAll) override;
    void UpdateTitle() override;
    void EnableStartButton(bool enable) override;
    void EnableMenuBar(bool enable) override;

    // ConnectionStateServices.
    bool SenderCnxRunning(int cnx) override;
    bool ReceiverCnxStarted(int cnx) override;

private:
    // Runs f on the window in the GUI thread while it exists; queued from any thread.
    template <typename F> void OnWindow(F f);
    std::optional<std::string> ChoosePath(bool save, const std::string& initialPath);

    MainJob& m_job;
    FileReceivingThread& m_fileServer;
    QPointer<COndaraDlg> m_window;
    std::string m_userFilesFolder;
    PathChooser m_pathChooser;
    std::mutex m_errorLock;
    std::string m_senderError;
    std::string m_receiverError;
    std::atomic<bool> m_sessionEnding{false};
    std::atomic<bool> m_pagesReady{false};
    std::atomic<bool> m_automationPartSender{false};
};

} // namespace ondara
