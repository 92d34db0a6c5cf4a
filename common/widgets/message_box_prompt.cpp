#include "common/widgets/message_box_prompt.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "common/widgets/session_end_signals.h"
#include "common/widgets/window_fit.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QThread>

namespace ondara {

namespace {

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::YesNoYesAllNoAll:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll;
    }
    return QMessageBox::Ok;
}

PromptAnswer AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::YesToAll:
        return PromptAnswer::YesAll;
    case QMessageBox::NoToAll:
        return PromptAnswer::NoAll;
    default:
        return PromptAnswer::Ok;
    }
}

// On the GUI thread. A start that a signal ends waits for no click: its box is closed, or not shown.
PromptAnswer RunUnlessStartEnded(const PromptRequest& request,
                                 const std::function<PromptAnswer(const PromptRequest&)>& runBox) {
    if (SessionEndSignals::StartEndedBySignal()) {
        Trace(kTraceGeneral, "Not shown, the start ends on a signal: %s", request.text.c_str());
        return RefusingAnswer(request.buttons);
    }
    const PromptAnswer answer = runBox(request);
    if (SessionEndSignals::StartEndedBySignal()) {
        Trace(kTraceGeneral, "Closed, the start ends on a signal: %s", request.text.c_str());
        return RefusingAnswer(request.buttons);
    }
    return answer;
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& request) {
    auto box =
        std::make_unique<QMessageBox>(IconOf(request.icon), QString::fromStdString(request.title),
                                      QString::fromStdString(request.text), ButtonsOf(request.buttons));
    SetWindowPlacement(*box, WindowPlacement::OverOwner);
    return box;
}

PromptAnswer RunMessageBox(const PromptRequest& request) {
    return AnswerOf(MakeMessageBox(request)->exec());
}

PromptAnswer ShowPromptBox(const PromptRequest& request, bool silent,
                           const std::function<PromptAnswer(const PromptRequest&)>& runBox) {
    QCoreApplication* app = QCoreApplication::instance();
    if (silent || app == nullptr) {
        Trace(kTraceGeneral, "%s", request.text.c_str());
        MyReportEvent(request.text.c_str());
        return FirstAnswer(request.buttons);
    }
    if (QThread::currentThread() != app->thread()) {
        // A worker thread never waits for the GUI: the box comes later, its answer unused.
        PostAndForget(app, [request, runBox] { RunUnlessStartEnded(request, runBox); });
        return FirstAnswer(request.buttons);
    }
    return RunUnlessStartEnded(request, runBox);
}

} // namespace ondara
