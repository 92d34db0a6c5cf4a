#include "automation/editor/automation_program.h"

#include "automation/editor/edit_command_editor.h"
#include "automation/editor/editor_dialogs.h"
#include "automation/editor/main_frame.h"
#include "automation/editor/shift_date_time_dialog.h"
#include "automation/editor/tool_prompt.h"
#include "automation/engine/tool_application.h"
#include "common/gui_thread_call.h"
#include "common/program_end.h"
#include "common/qt_platform.h"
#include "common/trace.h"
#include "common/widgets/instance_requests.h"
#include "common/widgets/session_end_signals.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_modality.h"

#include <QApplication>
#include <QPointer>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace ondara {

namespace {

// Shift Date/Time as the scenario list opens it.
class ShiftDialogOpener final : public ShiftDateTimeOpener {
public:
    explicit ShiftDialogOpener(ToolState& state) : m_state(state) {}
    bool Run(QWidget* parent, const std::vector<CommandRecord*>& lines,
             const std::function<void(int line)>& markLine) override {
        std::vector<CommandRecord*> partLines = lines;
        ShiftDateTimeEnvironment environment;
        environment.markLine = markLine;
        environment.silent = [this] { return m_state.silentFlag.load(); };
        return RunShiftDateTimeDialog(parent, partLines, environment);
    }

private:
    ToolState& m_state;
};

} // namespace

int RunAutomation(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The command line is the tool's own: Qt sees none of it (a path could read as a Qt option).
    // Without a screen the tool still opens and runs its scenario, on Qt's offscreen platform.
    QtArguments qtArguments(argc > 0 ? 1 : 0, argv);
    QApplication qt(qtArguments.Count(), qtArguments.Values());
    // Qt takes the user's locale for everything; the figures in files and on the wire keep the
    // decimal point.
    std::setlocale(LC_NUMERIC, "C");
    const ScreenFitRule screenFit(qt);
    const WindowModality modality(qt);
    const bool noDisplay = QGuiApplication::platformName() == QLatin1String("offscreen");

    // The elevation question is asked in a silent run too, whenever a screen can show it.
    ToolPrompt elevationPrompt(nullptr, noDisplay);
    ToolApplication app;
    app.State().noDisplay.store(noDisplay);
    ToolPrompt prompt(&app.State(), noDisplay);
    const PromptScope promptScope(prompt);
    app.SetElevationQuestion([&elevationPrompt, noDisplay](int osLevel) {
        return AskElevation(osLevel, !noDisplay, elevationPrompt);
    });

    // A termination signal ends the start's boxes, and once the frame stands closes it in order.
    QPointer<MainFrame> frame;
    SessionEndSignals sessionEnd(
        [&frame] {
            if (frame) {
                frame->OnSessionEnd();
            } else {
                QCoreApplication::quit();
            }
        },
        kTraceNetwork, "Session end requested by a signal");
    sessionEnd.BeginStart();

    // The main program's menu closes or raises the tool through its instance socket.
    const auto requests = QueuedInstanceRequests(&qt, [&frame](InstanceRequest request) {
        if (!frame) {
            return;
        }
        switch (request.kind) {
        case InstanceRequest::Kind::Close:
            frame->OnCloseRequest(request.userTime);
            break;
        case InstanceRequest::Kind::Raise:
            frame->OnRaiseRequest(request.userTime);
            break;
        case InstanceRequest::Kind::Stop:
            frame->OnStopRequested();
            break;
        }
    });
    if (!app.BeginInstance(arguments, requests)) {
        app.ExitInstance();
        return 0;
    }

    // The dialogs the scenario lists open.
    CommandPageEnvironment pages;
    pages.silent = [&app] { return app.State().silentFlag.load(); };
    pages.usedUnit = [&app] { return app.Settings().usedUnit; };
    pages.reloadSettings = [&app] {
        app.LoadSettings();
        return app.Settings().usedUnit;
    };
    pages.productFolder = app.Folders().productFolder;
    pages.productFilesFolder = app.Folders().productFilesFolder;
    EditCommandDialogEditor commandEditor(pages);
    ShiftDialogOpener shiftOpener(app.State());

    int code = 0;
    {
        MainFrame mainFrame(app, commandEditor, shiftOpener);
        frame = &mainFrame;
        const bool ending = sessionEnd.EndStart();
        QObject::connect(&mainFrame, &MainFrame::sessionEndRefused, &sessionEnd,
                         &SessionEndSignals::EndRefused);
        mainFrame.show();
        // A start a signal ended launches nothing: the frame closes first.
        if (app.FinishInstance() && !ending) {
            // Once the loop runs; dropped if the frame is gone first.
            PostBehind(&mainFrame, [&mainFrame] { mainFrame.OnLaunchRequested(); });
        }
        code = qt.exec();
        Trace(kTraceGeneral, "Automation Tool - end of session");
        // The frame begins the tool's end as it goes, and joins its run's threads.
        frame = nullptr;
    }
    app.ExitInstance();
    // The tool lets no thread go: its run control joins its parts' threads as the frame goes.
    return EndProgram(code, ThreadsAtEnd::AllJoined);
}

} // namespace ondara
