#include "main_program/main_window/program_run.h"

#include "common/gui_thread_call.h"
#include "common/program_end.h"
#include "common/qt_platform.h"
#include "common/trace.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_modality.h"
#include "main_program/app/early_start.h"
#include "main_program/controls/visual_style.h"
#include "main_program/main_window/ondara_application.h"
#include "main_program/main_window/ondara_dlg.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace ondara {

namespace {

struct ProgramOutcome {
    int status;
    ThreadsAtEnd threads;
};

// The window's life: start-up, the loop, shut-down. Everything it made is gone when it returns.
ProgramOutcome RunWindow(int argc, char** argv, EarlyStart early, platform::NetworkRights& rights) {
    // The command line is the program's own: Qt sees none of it (a path could read as a Qt option).
    QtArguments qtArguments(argc > 0 ? 1 : 0, argv);
    QApplication app(qtArguments.Count(), qtArguments.Values());
    // Qt takes the user's locale for everything; the figures in files and on the wire keep the
    // decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // The program ends with its main window's close command, not with the last window shown.
    QApplication::setQuitOnLastWindowClosed(false);
    UseProgramStyle();
    const ScreenFitRule screenFit(app);
    const WindowModality modality(app);

    COndaraApp program(std::move(early), rights);
    if (const std::optional<int> ended = program.Start()) {
        return {*ended, program.ShutDown()};
    }
    QObject::connect(program.Window(), &COndaraDlg::closed, &app,
                     [&app] { PostBehind(&app, [] { QCoreApplication::quit(); }); });
    // Every way out (the close command, a termination signal, the session's end) leaves this loop.
    app.exec();
    return {0, program.ShutDown()};
}

} // namespace

int RunMainProgram(int argc, char** argv, platform::NetworkRights& rights) {
    SetTraceProgram(TraceProgram::MainProgram);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    EarlyStart early = RunEarlyStart(CurrentSystemVersion(), arguments, SystemInstanceOperations());
    if (early.outcome == EarlyOutcome::ActedOnInstances) {
        // No thread was started. What could not be done is no success.
        return ExitStatusOf(early.instances);
    }
    const ProgramOutcome outcome = RunWindow(argc, argv, std::move(early), rights);
    return EndProgram(outcome.status, outcome.threads);
}

} // namespace ondara
