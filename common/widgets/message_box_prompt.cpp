#include "common/widgets/message_box_prompt.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "common/widgets/session_end_signals.h"
#include "common/widgets/window_fit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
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

// Swallows what would end the dialog without an answer (on the dialog, it sees the keys its focused
// child leaves to it as well), and lets the program's end through: Qt closes every window before it
// quits, and one window that refuses stops the quit.
class ButtonsOnlyFilter final : public QObject {
public:
    explicit ButtonsOnlyFilter(QDialog& dialog) : QObject(&dialog), m_quitWatch(this) {
        // Installed on the dialog, not on the application: QDialog::done closes the dialog through
        // a filter of its own, which then comes first.
        dialog.installEventFilter(this);
        QCoreApplication::instance()->installEventFilter(&m_quitWatch);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // On the program's end the dialog goes unanswered (its exec returns with no button),
            // past its own close handling: a message box without an Escape button would refuse.
            event->setAccepted(m_quitting);
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    }

private:
    // The Quit is the application's own event: its filter sees every event of the application.
    class QuitWatch final : public QObject {
    public:
        explicit QuitWatch(ButtonsOnlyFilter* owner) : m_owner(owner) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
                // Only for the closes of this quit: one that another window refuses is over.
                m_owner->m_quitting = true;
                PostBehind(m_owner, [owner = m_owner] { owner->m_quitting = false; });
            }
            return false;
        }

    private:
        ButtonsOnlyFilter* m_owner;
    };

    bool m_quitting = false;
    QuitWatch m_quitWatch;
};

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

void AnswerOnlyByButtons(QDialog& dialog) {
    // Window managers may offer a close all the same: the filter refuses it.
    dialog.setWindowFlags((dialog.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    new ButtonsOnlyFilter(dialog);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& request) {
    auto box =
        std::make_unique<QMessageBox>(IconOf(request.icon), QString::fromStdString(request.title),
                                      QString::fromStdString(request.text), ButtonsOf(request.buttons));
    if (OnlyButtonsAnswer(request.buttons)) {
        // Qt would take No as the Escape button, and a close of the window as No.
        AnswerOnlyByButtons(*box);
    }
    SetWindowPlacement(*box, WindowPlacement::OverOwner);
    return box;
}

PromptAnswer RunMessageBox(const PromptRequest& request) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(request);
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    return clicked != nullptr ? AnswerOf(box->standardButton(clicked)) : RefusingAnswer(request.buttons);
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
