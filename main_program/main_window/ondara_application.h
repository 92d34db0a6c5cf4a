#pragma once

// The main program as one object: its start-up steps up to the main window, the window's life, and
// its shut-down in order (no more remote calls, then the engine, the scheduler, receiving and file
// serving with their threads, and only then the windows). RunMainProgram drives it; tests make one
// in their own process.

#include "common/program_end.h"
#include "common/prompt.h"
#include "main_program/app/early_start.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/settings.h"
#include "main_program/remote/automation_state.h"

#include <memory>
#include <optional>

namespace ondara {

class BoxPrompt;
class ProcessAutoCompleteHistories;
class Prompt;
class COndaraDlg;
class FileReceivingThread;
class HelpService;
class MainJob;
class ProgramServices;
class RemoteCommandBridge;
class RemoteCommands;
class RpcServerThread;
class SessionEndSignals;
class StatisticsListsRegistry;
class ProgramDialogOpeners;

namespace platform {
class InstanceSocket;
class NetworkRights;
} // namespace platform

// What a test changes of the program it runs in its own process.
struct COndaraAppOptions {
    // The prompt in place of the program's message boxes.
    Prompt* prompt = nullptr;
    // Whether someone answers modal dialogs; by default nobody does when a switch was given or
    // there is no screen.
    std::optional<bool> interactive;
};

class COndaraApp final {
public:
    // A QApplication must exist. `early` is what the first start-up steps decided.
    // `rights` (raw ICMP, ports below 1024) must outlive the program's threads.
    COndaraApp(EarlyStart early, platform::NetworkRights& rights, COndaraAppOptions options = {});
    ~COndaraApp();
    COndaraApp(const COndaraApp&) = delete;
    COndaraApp& operator=(const COndaraApp&) = delete;

    // The start-up steps through the shown main window. nullopt: the window runs; otherwise the
    // exit status of a start-up that ended (refused version, a second instance, no marker).
    std::optional<int> Start();
    // Shuts down in order; the window goes last. Done once (the destructor calls it too); every
    // call answers whether the engine let a thread go.
    ThreadsAtEnd ShutDown();

    // The context of this run; every window and the work behind them act on it.
    ContextState& State() const { return m_state; }
    COndaraDlg* Window() const { return m_window.get(); }
    MainJob& Job() const { return *m_job; }
    ProgramServices& Services() const { return *m_services; }
    // Serves files to other instances; stopped at shut-down before the state it reads goes.
    FileReceivingThread& FileServer() const { return *m_fileServer; }
    RpcServerThread& Rpc() const { return *m_rpc; }
    // Whether the program's own boxes are silent now.
    bool PromptSilent() const;

private:
    class ServingWindowReady;

    EarlyStart m_early;
    platform::NetworkRights& m_rights;
    COndaraAppOptions m_options;
    // A thread that shut-down lets go holds only the units of it (`sharedUnit`).
    std::unique_ptr<ContextState> m_ownedState = std::make_unique<ContextState>();
    ContextState& m_state = *m_ownedState;
    // The user's profile, made as start-up first reads it; the window and its dialogs are handed it.
    std::unique_ptr<platform::SettingsStore> m_profile;
    // Read from the profile at start-up; the job and the file server read them, the window
    // looks the Automation tool up again.
    MainSettings m_settings;
    // Automation's marks: its server writes them, the job and the window read them.
    AutomationState m_automation;
    // The machine's interfaces, as the pages, the receiver start and the remote commands list them.
    SystemInterfaceSource m_interfaces;
    bool m_silent = false;
    bool m_started = false;
    bool m_shutDown = false;
    ThreadsAtEnd m_threadsAtEnd = ThreadsAtEnd::AllJoined;
    std::unique_ptr<BoxPrompt> m_prompt;
    // The process's prompt from the start until shut-down.
    std::optional<PromptScope> m_promptScope;
    std::unique_ptr<SessionEndSignals> m_sessionEnd;
    std::unique_ptr<platform::InstanceSocket> m_marker;
    std::unique_ptr<ServingWindowReady> m_servingWindow;
    // Built before, and gone after, everyone it is handed to.
    std::unique_ptr<FileReceivingThread> m_fileServer;
    std::unique_ptr<MainJob> m_job;
    std::unique_ptr<ProgramServices> m_services;
    // The user guide; handed to the dialog openers and the window.
    std::unique_ptr<HelpService> m_help;
    std::unique_ptr<ProgramDialogOpeners> m_openers;
    std::unique_ptr<ProcessAutoCompleteHistories> m_histories;
    // The statistics lists and their column titles; the window's pages join it, a remote column
    // change reaches them through it. Gone after both.
    std::unique_ptr<StatisticsListsRegistry> m_statisticsLists;
    std::unique_ptr<RemoteCommandBridge> m_remoteCommands;
    std::unique_ptr<RemoteCommands> m_commandHandlers;
    std::unique_ptr<RpcServerThread> m_rpc;
    std::unique_ptr<COndaraDlg> m_window;
};

} // namespace ondara
