#include "main_program/main_window/box_prompt.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "main_program/main_window/ipv6_packet_size_dialog.h"

#include <QApplication>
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

PromptAnswer RunBox(const PromptRequest& request) {
    if (request.buttons == PromptButtons::YesNoYesAllNoAll) {
        // The several-rows question has its own dialog with "Yes All" and "No All".
        IPv6PacketSizeDialog dialog(QString::fromStdString(request.title),
                                    QString::fromStdString(request.text));
        dialog.exec();
        return dialog.Answer();
    }
    QMessageBox box(IconOf(request.icon), QString::fromStdString(request.title),
                    QString::fromStdString(request.text), ButtonsOf(request.buttons));
    return AnswerOf(box.exec());
}

} // namespace

PromptAnswer FirstAnswer(PromptButtons buttons) {
    return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok
                                                                              : PromptAnswer::Yes;
}

PromptAnswer BoxPrompt::Show(const PromptRequest& request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (m_silent || app == nullptr) {
        Trace(kTraceGeneral, "%s", request.text.c_str());
        MyReportEvent(request.text.c_str());
        return FirstAnswer(request.buttons);
    }
    if (QThread::currentThread() != app->thread()) {
        // Worker threads never wait for the GUI: the box is shown later, its answer not used.
        PostAndForget(app, [request] { RunBox(request); });
        return FirstAnswer(request.buttons);
    }
    return RunBox(request);
}

} // namespace ondara
