#include "common/widgets/message_box_prompt.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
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
        PostAndForget(app, [request, runBox] { runBox(request); });
        return FirstAnswer(request.buttons);
    }
    return runBox(request);
}

} // namespace ondara
