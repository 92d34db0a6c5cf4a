#include "main_program/main_window/ondara_application.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "common/widgets/instance_requests.h"
#include "common/widgets/session_end_signals.h"
#include "main_program/app/startup_rules.h"
#include "main_program/controls/dialog_openers.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/help/help_service.h"
#include "main_program/main_window/auto_complete_rules.h"
#include "main_program/main_window/box_prompt.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/main_window/program_services.h"
#include "main_program/main_window/remote_command_bridge.h"
#include "main_program/parameters/automatic_dialog.h"
#include "main_program/parameters/law_editor_opener.h"
#include "main_program/parameters/unitary_dialog.h"
#include "main_program/remote/automation_state.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/remote_commands.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/widgets/statistics_lists_registry.h"
#include "platform/instance_socket.h"
#include "platform/program_path.h"
#include "platform/served_users.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>

namespace ondara {

// The parameter dialogs and the law editor, as the pages and dialogs open them.
class ProgramDialogOpeners final : public DialogOpeners {
public:
    // `filesFolder`: where Browse opens for a connection that names no file to send.
    ProgramDialogOpeners(ContextImage& image, const std::atomic<std::uint32_t>& usedUnit,
                         const std::atomic<bool>& guiReady, HelpPageService& help, std::string filesFolder)
        : m_image(image), m_usedUnit(usedUnit), m_guiReady(guiReady), m_help(help),
          m_filesFolder(std::move(filesFolder)) {}
    bool UnitaryParameters(QWidget* parent, int cnx, bool senderSide) override {
        return RunUnitaryParametersDialog(m_image, m_usedUnit.load(), *this, m_help, m_filesFolder, parent,
                                          cnx, senderSide);
    }
    bool AutomaticParameters(QWidget* parent) override {
        return RunAutomaticParametersDialog(m_image, m_usedUnit.load(), *this, m_help, parent);
    }
    LawEditorResult LawEditor(QWidget* parent, LawTableId table, int selection, bool fromUnitary) override {
        return RunLawEditor(m_image, m_usedUnit.load(), m_guiReady, m_help, parent, table, selection,
                            fromUnitary);
    }

private:
    ContextImage& m_image;
    const std::atomic<std::uint32_t>& m_usedUnit;
    const std::atomic<bool>& m_guiReady;
    HelpPageService& m_help;
    const std::string m_filesFolder;
};

// The file server asks whether the window is up before a stop acts; the services that know are
// built after it (they stop and start it), and until they exist the answer is no.
class COndaraApp::ServingWindowReady final : public ServingWindow {
public:
    explicit ServingWindowReady(const COndaraApp& program) : m_program(program) {}
    bool GuiReady() override { return m_program.m_services != nullptr && m_program.m_services->GuiReady(); }

private:
    const COndaraApp& m_program;
};

namespace {

void ShowBox(int id, PromptIcon icon) {
    CurrentPrompt().Show({kProductTitle, LoadString(id), icon, PromptButtons::Ok});
}

bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

COndaraApp::COndaraApp(EarlyStart early, platform::NetworkRights& rights, COndaraAppOptions options)
    : m_early(std::move(early)), m_rights(rights), m_options(options) {}

COndaraApp::~COndaraApp() {
    ShutDown();
}

bool COndaraApp::PromptSilent() const {
    return m_prompt != nullptr && m_prompt->Silent();
}

std::optional<int> COndaraApp::Start() {
    m_started = true;
    const CommandLineFlags& flags = m_early.flags;
    // A switch silences the boxes of the start-up only; without a screen nobody ever answers.
    const bool noScreen = m_options.interactive ? !*m_options.interactive : Offscreen();
    m_silent = noScreen || flags.quietStart;
    m_prompt = std::make_unique<BoxPrompt>(m_silent);
    m_promptScope.emplace(m_options.prompt != nullptr ? *m_options.prompt : *m_prompt);

    // From here a termination signal ends the start's boxes, and once the window stands closes it
    // in order.
    auto windowRef = std::make_shared<QPointer<COndaraDlg>>();
    m_sessionEnd = std::make_unique<SessionEndSignals>(
        [windowRef] {
            if (*windowRef) {
                (*windowRef)->OnSessionEnd();
            }
        },
        kTraceGeneral, "Ondr:Session end requested by a signal");
    m_sessionEnd->BeginStart();

    if (m_early.outcome == EarlyOutcome::VersionRefused) {
        // Always shown, whatever the command line.
        BoxPrompt(Offscreen())
            .Show({kVersionRefusalTitle, VersionRefusalText(), PromptIcon::Error, PromptButtons::Ok});
        return 1;
    }

    m_profile = platform::SettingsStore::ForProfile(kProfileVendor, kProfileName);
    LoadSettings(*m_profile, m_settings, platform::RunningProgramPath());
    m_state.usedUnit.store(m_settings.usedUnit);

    // Requests arrive on the socket's own thread and are acted on in the GUI thread.
    m_marker = std::make_unique<platform::InstanceSocket>();
    // The user the instance marker answers: the caller, or the user an elevation ran us for.
    const uid_t markerUser = platform::ProcessServedUsers().Principal();
    const auto requests =
        QueuedInstanceRequests(QCoreApplication::instance(), [windowRef](InstanceRequest request) {
            COndaraDlg* window = *windowRef;
            if (window == nullptr) {
                return;
            }
            switch (request.kind) {
            case InstanceRequest::Kind::Stop:
                window->OnStopRequest();
                break;
            case InstanceRequest::Kind::Close:
                window->OnCloseRequest(request.userTime);
                break;
            case InstanceRequest::Kind::Raise:
                window->OnRaiseRequest(request.userTime);
                break;
            }
        });
    const auto claim = m_marker->ClaimMarker(
        kMainProgramInstanceName,
        [requests](const std::string& request, pid_t sender) {
            Trace(kTraceNetwork, "Ondr:Request %s from process %d", request.c_str(),
                  static_cast<int>(sender));
            requests(request, sender);
        },
        [](const std::string& request, pid_t sender) {
            Trace(kTraceGeneral, "Ondr:Request %s from process %d dropped: its asker had gone",
                  request.c_str(), static_cast<int>(sender));
        },
        markerUser);
    if (claim == platform::InstanceSocket::Claim::kAlreadyRunning) {
        ShowBox(kStringOnlyOneInstance, PromptIcon::Error);
        if (!m_silent) {
            MyReportEvent(LoadString(kStringOnlyOneInstance));
        }
        return 1;
    }
    if (claim == platform::InstanceSocket::Claim::kFailed) {
        // What could not be used goes wherever someone may look: a run without a screen shows no box.
        const std::string& refusal = m_marker->Refusal();
        Trace(kTraceGeneral, "Ondr:%s", refusal.c_str());
        std::fprintf(stderr, "OndaraV2: %s\n", refusal.c_str());
        std::string text = LoadString(kStringNoInstanceMarker);
        if (!refusal.empty()) {
            text += "\n" + refusal;
        }
        CurrentPrompt().Show({kProductTitle, text, PromptIcon::Error, PromptButtons::Ok});
        return 1;
    }

    const bool startingMode = ReadStartingMode(*m_profile);
    const DefaultFolders folders = CreateDefaultFolders(PublicShareFolder());
    m_servingWindow = std::make_unique<ServingWindowReady>(*this);
    m_fileServer = std::make_unique<FileReceivingThread>(m_state, m_settings, *m_servingWindow, m_rights);
    if (!folders.productFolder.empty()) {
        // Results the program writes there may be fetched by another instance.
        m_fileServer->SetOwnFolders({folders.productFolder});
    }

    m_job = std::make_unique<MainJob>(m_state, m_settings, m_automation, m_interfaces, m_rights);
    m_services = std::make_unique<ProgramServices>(*m_job, *m_fileServer);
    m_services->SetUserFilesFolder(folders.userFilesFolder);
    // The user guide beside the program, shown in a window of its own, closed at the program's end.
    m_help = std::make_unique<HelpService>(ProgramFolder());
    m_openers = std::make_unique<ProgramDialogOpeners>(m_state.LiveContextImage, m_state.usedUnit,
                                                       m_state.guiReady, *m_help, folders.userFilesFolder);
    // The AutoComplete dialog also clears the download dialog's host names.
    m_histories = std::make_unique<ProcessAutoCompleteHistories>(m_state.rows, m_state.downloadHosts);

    m_statisticsLists = std::make_unique<StatisticsListsRegistry>();
    // The Sender and Receiver commands; their work runs on this (the GUI) thread.
    m_remoteCommands = std::make_unique<RemoteCommandBridge>(*m_job, *m_services, *m_statisticsLists);
    m_commandHandlers = std::make_unique<RemoteCommands>(*m_remoteCommands, *m_services, m_state,
                                                         m_job->Traffic(), m_interfaces);

    m_rpc = std::make_unique<RpcServerThread>(
        AutomationServerServices{*m_services, *m_services, *m_fileServer, *m_commandHandlers, m_automation},
        m_rights);
    if (m_settings.enableMultipleInstance == 0) {
        // Said with file serving's, once the main window stands (EndStartUp).
        m_rpc->BeginStartUp();
        m_rpc->Start(m_settings.rpcPort, m_profile->userFile());
    } else {
        // Shown also after a switch: the user must learn why the remote functions are missing.
        if (m_options.prompt != nullptr) {
            ShowBox(kStringMultipleInstanceMode, PromptIcon::Information);
        } else {
            BoxPrompt(noScreen).Show({kProductTitle, LoadString(kStringMultipleInstanceMode),
                                      PromptIcon::Information, PromptButtons::Ok});
        }
    }
    InitDefaultContext(m_state.LiveContextImage, m_state.usedUnit.load(), *m_services,
                       m_job->RunTimeStatusReset());
    m_state.currentPath.clear();

    m_fileServer->SetQuietStartup(flags.quietStart);
    // The main window's start-up ends it (EndStartUp).
    m_fileServer->BeginStartUp();
    m_fileServer->Start();

    MainDialogOptions options;
    options.flags = flags;
    options.startingMode = startingMode;
    options.interactive = !m_silent;
    options.osClass = m_early.osClass;
    options.multipleInstance = m_settings.enableMultipleInstance != 0;
    options.startUpEnded = [rpc = m_rpc.get(), prompt = m_prompt.get(), noScreen] {
        rpc->EndStartUp();
        prompt->SetSilent(noScreen);
    };
    options.followScenarioTool = [rpc = m_rpc.get()] { rpc->FollowScenarioTool(); };
    m_window =
        std::make_unique<COndaraDlg>(*m_job, m_settings, *m_profile, *m_services, *m_fileServer, *m_histories,
                                     *m_openers, *m_help, *m_statisticsLists, std::move(options));
    *windowRef = m_window.get();
    m_services->SetWindow(m_window.get());
    m_window->show();
    m_sessionEnd->EndStart();
    return std::nullopt;
}

ThreadsAtEnd COndaraApp::ShutDown() {
    if (m_shutDown || !m_started) {
        return m_threadsAtEnd;
    }
    m_shutDown = true;
    if (m_job != nullptr) {
        // No more remote calls, then the engine and file serving with their threads, then the windows.
        Trace(kTraceGeneral, "Ondr:Shutting down");
        m_remoteCommands->BeginShutdown();
        m_rpc->Stop();
        if (!m_job->Shutdown()) {
            m_threadsAtEnd = ThreadsAtEnd::SomeLetGo;
        }
        m_fileServer->RequestStopAndWait();
        SaveLastSessionContext(*m_profile, m_state.currentPath);
        if (m_window != nullptr) {
            m_window->CloseInformationWindow();
        }
        if (m_help != nullptr) {
            m_help->CloseDocument();
        }
        m_services->SetWindow(nullptr);
        m_window.reset();
        m_state.guiReady.store(false);
    }
    m_marker.reset();
    m_sessionEnd.reset();
    m_promptScope.reset();
    return m_threadsAtEnd;
}

} // namespace ondara
