#include "main_program/main_window/program_run.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/trace.h"
#include "main_program/app/early_start.h"
#include "main_program/app/startup_rules.h"
#include "main_program/controls/start_stop_captions.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/help/help_service.h"
#include "main_program/main_window/box_prompt.h"
#include "main_program/main_window/info_window.h"
#include "main_program/main_window/main_job.h"
#include "main_program/main_window/main_window.h"
#include "main_program/main_window/program_services.h"
#include "main_program/main_window/remote_command_bridge.h"
#include "main_program/main_window/session_end_signals.h"
#include "main_program/remote/command_handlers.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/remote_commands.h"
#include "main_program/remote/rpc_server_thread.h"
#include "main_program/resources/strings.h"
#include "platform/instance_socket.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace ondara {

namespace {

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Without a screen the program still runs its job, on Qt's offscreen platform.
void ChooseOffscreenWithoutDisplay() {
    if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

// The user the instance marker answers: the caller, or the user an elevation ran us for.
uid_t MarkerUser() {
    if (::geteuid() == 0) {
        if (const char* pkexec = std::getenv("PKEXEC_UID"); pkexec != nullptr && *pkexec != '\0') {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(pkexec, &end, 10);
            if (end != nullptr && *end == '\0') {
                return static_cast<uid_t>(uid);
            }
        }
    }
    return ::getuid();
}

void ShowBox(int id, PromptIcon icon) {
    CurrentPrompt().Show({kProductTitle, LoadString(id), icon, PromptButtons::Ok});
}

} // namespace

int RunMainProgram(int argc, char** argv) {
    SetTraceProgram(TraceProgram::MainProgram);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const EarlyStart early = RunEarlyStart(CurrentSystemVersion(), arguments, SystemInstanceOperations());
    if (early.outcome == EarlyOutcome::ActedOnInstances) {
        return 0;
    }
    const CommandLineFlags& flags = early.flags;

    ChooseOffscreenWithoutDisplay();
    // The command line is the program's own: Qt sees none of it (a path could read as a Qt option).
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    UseProgramStyle();
    const bool silent = flags.quietStart || QGuiApplication::platformName() == QLatin1String("offscreen");
    BoxPrompt prompt(silent);
    SetCurrentPrompt(&prompt);

    if (early.outcome == EarlyOutcome::VersionRefused) {
        // Always shown, whatever the command line.
        BoxPrompt(QGuiApplication::platformName() == QLatin1String("offscreen"))
            .Show({kVersionRefusalTitle, VersionRefusalText(), PromptIcon::Error, PromptButtons::Ok});
        SetCurrentPrompt(nullptr);
        return 1;
    }

    // From here a termination signal waits in its pipe until the window's loop runs, and then
    // closes the window in order.
    QPointer<MainWindow> window;
    SessionEndSignals sessionEnd([&window] {
        if (window) {
            window->OnSessionEnd();
        }
    });

    LoadSettings();
    const MainSettings& settings = ProcessSettings();

    // Requests arrive on the socket's own thread and are acted on in the GUI thread.
    platform::InstanceSocket marker;
    const uid_t markerUser = MarkerUser();
    const auto claim = marker.ClaimMarker(
        kMainProgramInstanceName,
        [&app, &window](const std::string& request, pid_t sender) {
            Trace(kTraceNetwork, "Ondr:Request %s from process %d", request.c_str(),
                  static_cast<int>(sender));
            QMetaObject::invokeMethod(
                &app,
                [&window, request] {
                    if (!window) {
                        return;
                    }
                    if (request == "STOP") {
                        window->OnStopRequest();
                    } else if (request == "CLOSE") {
                        window->OnCloseRequest();
                    } else if (request == "RAISE") {
                        window->OnRaiseRequest();
                    }
                },
                Qt::QueuedConnection);
        },
        markerUser);
    if (claim == platform::InstanceSocket::Claim::kAlreadyRunning) {
        ShowBox(kStringOnlyOneInstance, PromptIcon::Error);
        if (!silent) {
            MyReportEvent(LoadString(kStringOnlyOneInstance));
        }
        SetCurrentPrompt(nullptr);
        return 1;
    }
    if (claim == platform::InstanceSocket::Claim::kFailed) {
        ShowBox(kStringNoInstanceMarker, PromptIcon::Error);
        SetCurrentPrompt(nullptr);
        return 1;
    }
    if (markerUser != ::getuid()) {
        const passwd* user = ::getpwuid(markerUser);
        marker.GiveTo(markerUser, user != nullptr ? user->pw_gid : static_cast<gid_t>(-1));
    }

    const bool startingMode = ReadStartingMode(ProfileStore());
    const DefaultFolders folders = CreateDefaultFolders(PublicShareFolder());
    if (!folders.productFolder.empty()) {
        // Results the program writes there may be fetched by another instance.
        ProcessFileReceiver().SetOwnFolders({folders.productFolder});
    }

    InstallEngineHooks();
    MainJob job;
    ProgramServices services(job);
    services.Install();

    // The Sender and Receiver commands; their work runs on this (the GUI) thread.
    RemoteCommandBridge remoteCommands(job, services);
    RemoteCommands commandHandlers;
    SetRemoteCommandServices(&remoteCommands);
    SetCommandHandlers(&commandHandlers);

    RpcServerThread rpc;
    if (settings.enableMultipleInstance == 0) {
        rpc.Start(settings.rpcPort);
    } else {
        ShowBox(kStringMultipleInstanceMode, PromptIcon::Information);
    }
    InitDefaultContext();
    SetCurrentContextPath({});

    ProcessFileReceiver().SetQuietStartup(flags.quietStart);
    StartFileReceivingThread();

    // The user guide beside the program, shown in a window that belongs to the main window.
    HelpService help(ProgramFolder());
    SetHelpPageService(&help);

    auto mainWindow = std::make_unique<MainWindow>(job, services, flags, startingMode);
    window = mainWindow.get();
    services.SetWindow(mainWindow.get());
    help.SetOwnerWindow(mainWindow.get());
    mainWindow->show();
    app.exec();

    // Shut-down: no more RPC calls, then the engine and file serving with their threads, then
    // the windows.
    Trace(kTraceGeneral, "Ondr:Shutting down");
    remoteCommands.BeginShutdown();
    rpc.Stop();
    SetCommandHandlers(nullptr);
    SetRemoteCommandServices(nullptr);
    job.Shutdown();
    ProcessFileReceiver().RequestStopAndWait();
    SaveLastSessionContext(ProfileStore(), CurrentContextPath());
    CloseInformationWindow();
    help.CloseDocument();
    SetHelpPageService(nullptr);
    services.SetWindow(nullptr);
    window = nullptr;
    mainWindow.reset();
    SetGuiReady(false);
    SetCurrentPrompt(nullptr);
    return 0;
}

} // namespace ondara
