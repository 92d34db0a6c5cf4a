// Every way the program can start ends with the main Start/Stop buttons and the pages in the state
// the context gives: whatever the Getting Started question was answered, whether a box or another
// window was open across the start-up, whatever the start switches did.

#include "main_program/controls/skin_button.h"
#include "main_program/main_window/forewarnings_dialog.h"
#include "main_program/main_window/getting_started_dialogs.h"
#include "main_program/main_window/main_menu.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/pages/receiver_page.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sstream>

namespace ondara::mwtest {
namespace {

// What a user does with the windows that open during the start-up.
enum class Answer {
    None,        // nothing opens
    No,          // the question's No button
    Escape,      // Esc on the question
    CloseBox,    // the question's window closed
    YesThenQuit, // Yes, then Quit on the first step
    YesOnePc,    // Yes, one PC, Generate Traffic: the wizard's context, receiving and sending
};

enum class Context {
    Default,       // the profile names none
    LastSession,   // a receiver row and two sender rows, in use at the last exit
    OnCommandLine, // the same, given with -CONTEXT:
    NotAContext,   // the last session's file is no context: the load fails with a box
};

struct Buttons {
    std::string start;
    bool startEnabled = false;
    std::string stop;
    bool stopEnabled = false;
    bool operator==(const Buttons&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Buttons& b) {
    return out << '"' << b.start << "\" " << (b.startEnabled ? "enabled" : "disabled") << ", \"" << b.stop
               << "\" " << (b.stopEnabled ? "enabled" : "disabled");
}

struct StartUpCase {
    const char* name;
    int startingMode;
    Context context;
    std::vector<std::string> switches;
    Answer answer;
    bool forewarningsOpen; // Help > Forewarnings opened before the pages exist, closed after
    Buttons expected;
    bool receiverPageStart; // "Start Receiving Traffic"
};

const Buttons kReadyReceiver{"Start Receiver", true, "Stop Receiver", false};
const Buttons kReadyBoth{"Start Sender\nand Receiver", true, "Stop Sender\nand Receiver", false};
const Buttons kReceivingSendersReady{"Start Sender", true, "Stop Receiver", true};
const Buttons kBothRunning{"Start Sender\nand Receiver", false, "Stop Sender\nand Receiver", true};

const StartUpCase kCases[] = {
    {"QuestionSwitchedOff", 1, Context::Default, {}, Answer::None, false, kReadyReceiver, true},
    {"QuestionAnsweredNo", 0, Context::Default, {}, Answer::No, false, kReadyReceiver, true},
    {"QuestionLeftWithEscape", 0, Context::Default, {}, Answer::Escape, false, kReadyReceiver, true},
    {"QuestionWindowClosed", 0, Context::Default, {}, Answer::CloseBox, false, kReadyReceiver, true},
    {"WizardQuitOnItsFirstStep", 0, Context::Default, {}, Answer::YesThenQuit, false, kReadyReceiver, true},
    {"LastSessionContextThenNo", 0, Context::LastSession, {}, Answer::No, false, kReadyBoth, true},
    {"ContextOnTheCommandLine", 0, Context::OnCommandLine, {}, Answer::None, false, kReadyBoth, true},
    {"FromAutomation", 0, Context::Default, {"-FROMAUTOMATION"}, Answer::None, false, kReadyReceiver, true},
    {"WizardGeneratesTrafficOnOnePc", 0, Context::Default, {}, Answer::YesOnePc, false, kBothRunning, false},
    {"ReceiverSwitch", 0, Context::LastSession, {"-R"}, Answer::None, false, kReceivingSendersReady, false},
    {"ReceiverAndAllRows",
     0,
     Context::OnCommandLine,
     {"-R", "-SALL"},
     Answer::None,
     false,
     kBothRunning,
     false},
    {"LastContextFailsToLoad", 1, Context::NotAContext, {}, Answer::None, false, kReadyReceiver, true},
    {"ForewarningsOpenThenNo", 0, Context::Default, {}, Answer::No, true, kReadyReceiver, true},
};

void PrintTo(const StartUpCase& c, std::ostream* out) {
    *out << c.name;
}

// The tab shown, and every button and named control of the window: whether it is enabled, its
// caption.
std::string Snapshot(COndaraDlg& window) {
    std::ostringstream out;
    out << "tab " << window.CurrentTab() << '\n';
    for (QWidget* w : window.findChildren<QWidget*>()) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        if ((button == nullptr && w->objectName().isEmpty()) || w->window() != &window) {
            continue;
        }
        out << w->metaObject()->className() << ':' << w->objectName().toStdString() << ' '
            << (w->isEnabled() ? "on" : "off");
        if (button != nullptr) {
            out << " \"" << button->text().toStdString() << '"';
        }
        out << '\n';
    }
    return out.str();
}

class StartUpButtons : public ProgramTest, public testing::WithParamInterface<StartUpCase> {
protected:
    // Answers the question as the case says, the real message boxes with their first button, and
    // closes the forewarnings once the start-up is done.
    void WatchWindows() {
        auto* timer = new QTimer(&owner);
        QObject::connect(timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) {
                return;
            }
            if (auto* opening = qobject_cast<StartingModeSelection*>(modal)) {
                ++questions;
                switch (answer) {
                case Answer::None:
                case Answer::No:
                    QTest::mouseClick(opening->NoButton(), Qt::LeftButton);
                    break;
                case Answer::Escape:
                    QTest::keyClick(opening, Qt::Key_Escape);
                    break;
                case Answer::CloseBox:
                    opening->close();
                    break;
                case Answer::YesThenQuit:
                case Answer::YesOnePc:
                    QTest::mouseClick(opening->YesButton(), Qt::LeftButton);
                    break;
                }
            } else if (auto* step = qobject_cast<MonoOrMultiDialog*>(modal)) {
                QTest::mouseClick(answer == Answer::YesOnePc ? step->NextButton() : step->QuitButton(),
                                  Qt::LeftButton);
            } else if (auto* last = qobject_cast<StartConnectionDialog*>(modal)) {
                QTest::mouseClick(last->GenerateButton(), Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++boxes;
                box->buttons().front()->click();
            } else if (auto* forewarnings = qobject_cast<ForewarningsDialog*>(modal)) {
                if (program != nullptr && Window().StartUpDone()) {
                    QTest::mouseClick(forewarnings->OkButton(), Qt::LeftButton);
                }
            }
        });
        timer->start(20);
    }

    std::string ContextFile(Context context) {
        switch (context) {
        case Context::Default:
            return {};
        case Context::NotAContext: {
            const std::string path = dir.file("notes.ctx");
            test::WriteFile(path, "not a context");
            return path;
        }
        case Context::LastSession:
        case Context::OnCommandLine:
            break;
        }
        const int port = test::FreePort();
        auto image = QuietContext();
        UdpReceiverRow(*image, 0, port);
        UdpSenderRow(*image, 0, port);
        UdpSenderRow(*image, 1, port);
        return SaveContext(*image);
    }

    // Starts the program as the case says and waits until the start-up and its windows are over.
    void StartAsTheCaseSays(const StartUpCase& c, bool programBoxes) {
        const std::string context = ContextFile(c.context);
        WriteProfile({c.startingMode, c.context == Context::OnCommandLine ? std::string() : context});
        std::vector<std::string> arguments = c.switches;
        if (c.context == Context::OnCommandLine) {
            arguments.insert(arguments.begin(), "-CONTEXT:" + context);
        }
        answer = c.answer;
        if (owner.children().isEmpty()) {
            WatchWindows();
        }
        // A real box runs its own loop, as the question does; the recording prompt would not.
        recordBoxes = !programBoxes;
        Start(arguments, true, false);
        if (c.forewarningsOpen) {
            Window().OnCommand(kCmdForewarnings);
        }
        ASSERT_TRUE(Eventually([this] {
            const QWidget* modal = QApplication::activeModalWidget();
            return Window().StartUpDone() && (modal == nullptr || !modal->isVisible());
        }));
    }

    Buttons Shown() {
        const CxSkinButton* start = Window().StartButton();
        const CxSkinButton* stop = Window().StopButton();
        return {start->text().toStdString(), start->isEnabled(), stop->text().toStdString(),
                stop->isEnabled()};
    }

    QObject owner;
    Answer answer = Answer::None;
    int questions = 0;
    int boxes = 0;
};

TEST_P(StartUpButtons, MainButtonsAndPagesFollowTheContext) {
    const StartUpCase& c = GetParam();
    if (c.answer == Answer::YesOnePc) {
        // The wizard's rows use its fixed port.
        if (const std::string why = test::EnterPrivateNetwork(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    ASSERT_NO_FATAL_FAILURE(StartAsTheCaseSays(c, c.context == Context::NotAContext));
    EXPECT_EQ(questions, c.answer == Answer::None ? 0 : 1);
    EXPECT_EQ(boxes, c.context == Context::NotAContext ? 1 : 0);
    ASSERT_TRUE(Eventually([&] { return Shown() == c.expected; })) << Shown() << Trace();
    // The page's Start/Stop row lies below the tab's scrolling rows, out of the page.
    QAbstractButton* receiverStart =
        static_cast<CReceiver*>(Window().Page(MainPage::Receiver))->StartButton();
    ASSERT_NE(receiverStart, nullptr);
    EXPECT_EQ(receiverStart->isEnabled(), c.receiverPageStart);
    if (c.answer == Answer::None || c.answer == Answer::YesOnePc) {
        return;
    }
    // The same start without the question shows the same window.
    const std::string answered = Snapshot(Window());
    Stop();
    StartUpCase without = c;
    without.startingMode = 1;
    without.answer = Answer::None;
    without.forewarningsOpen = false;
    ASSERT_NO_FATAL_FAILURE(StartAsTheCaseSays(without, false));
    std::string shown;
    EXPECT_TRUE(Eventually([&] {
        shown = Snapshot(Window());
        return shown == answered;
    })) << "after the question:\n"
        << answered << "without it:\n"
        << shown;
    EXPECT_EQ(questions, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, StartUpButtons, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });

} // namespace
} // namespace ondara::mwtest
