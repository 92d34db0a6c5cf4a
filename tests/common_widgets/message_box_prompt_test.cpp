// The message boxes of both programs: a question without Cancel is answered only by its buttons
// (Escape and a close request leave it open, its title offers no close button); a box with Cancel
// takes Escape and a close as Cancel, an Ok box as Ok.

#include "common/widgets/message_box_prompt.h"

#include "tests/support/gui_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace ondara {
namespace {

// How the user tries to end the box without a button.
enum class Way {
    Escape,      // the key, to the button that has the focus
    Close,       // a close event for the box (QWidget::close)
    WindowClose, // the window system's close request (the title's button, Alt+F4)
};

struct BoxCase {
    const char* name;
    PromptButtons buttons;
    Way way;
    std::optional<PromptAnswer> ends; // none: the box stays open
    PromptAnswer click;               // then the button clicked, when it stayed
};

const BoxCase kCases[] = {
    {"YesNoEscape", PromptButtons::YesNo, Way::Escape, std::nullopt, PromptAnswer::No},
    {"YesNoClose", PromptButtons::YesNo, Way::Close, std::nullopt, PromptAnswer::Yes},
    {"YesNoWindowClose", PromptButtons::YesNo, Way::WindowClose, std::nullopt, PromptAnswer::No},
    {"YesNoAllEscape", PromptButtons::YesNoYesAllNoAll, Way::Escape, std::nullopt, PromptAnswer::NoAll},
    {"YesNoAllWindowClose", PromptButtons::YesNoYesAllNoAll, Way::WindowClose, std::nullopt,
     PromptAnswer::YesAll},
    {"YesNoCancelEscape", PromptButtons::YesNoCancel, Way::Escape, PromptAnswer::Cancel, PromptAnswer::Yes},
    {"YesNoCancelWindowClose", PromptButtons::YesNoCancel, Way::WindowClose, PromptAnswer::Cancel,
     PromptAnswer::Yes},
    {"OkCancelEscape", PromptButtons::OkCancel, Way::Escape, PromptAnswer::Cancel, PromptAnswer::Ok},
    {"OkCancelClose", PromptButtons::OkCancel, Way::Close, PromptAnswer::Cancel, PromptAnswer::Ok},
    {"OkEscape", PromptButtons::Ok, Way::Escape, PromptAnswer::Ok, PromptAnswer::Ok},
    {"OkWindowClose", PromptButtons::Ok, Way::WindowClose, PromptAnswer::Ok, PromptAnswer::Ok},
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

QMessageBox::StandardButton ButtonOf(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    case PromptAnswer::YesAll:
        return QMessageBox::YesToAll;
    case PromptAnswer::NoAll:
        return QMessageBox::NoToAll;
    }
    return QMessageBox::NoButton;
}

void Try(QMessageBox& box, Way way) {
    switch (way) {
    case Way::Escape: {
        QWidget* focused = box.focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &box, Qt::Key_Escape);
        break;
    }
    case Way::Close:
        box.close();
        break;
    case Way::WindowClose:
        box.windowHandle()->close();
        break;
    }
    QApplication::processEvents();
}

class MessageBoxAnswers : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxAnswers, EscapeAndACloseEndOnlyABoxThatHasAWayOut) {
    const BoxCase& c = GetParam();
    const PromptRequest request{"Ondara V2 Vareveze", "Would you like to save the parameters changes?",
                                PromptIcon::Question, c.buttons};
    bool shown = false;
    bool stayed = false;
    bool closeButton = true;
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        shown = true;
        closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        Try(*box, c.way);
        stayed = box->isVisible() && QApplication::activeModalWidget() == box;
        if (stayed) {
            QAbstractButton* button = box->button(ButtonOf(c.click));
            ASSERT_NE(button, nullptr);
            button->click();
        }
    });
    const PromptAnswer answer = ShowPromptBox(request, false, RunMessageBox);
    ASSERT_TRUE(shown);
    EXPECT_EQ(stayed, !c.ends.has_value());
    EXPECT_EQ(answer, c.ends.value_or(c.click));
    EXPECT_EQ(closeButton, c.ends.has_value()) << "the title's close button";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MessageBoxAnswers, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

// A question ended by code, not by a button, gets the answer that lets nothing go ahead.
TEST(MessageBoxAnswers, AQuestionEndedByCodeGetsTheRefusingAnswer) {
    for (const PromptButtons buttons : {PromptButtons::YesNo, PromptButtons::YesNoCancel}) {
        test::OnNextModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
        EXPECT_EQ(RunMessageBox({"Ondara V2 Vareveze", "Go on?", PromptIcon::Question, buttons}),
                  RefusingAnswer(buttons));
    }
}

// The program's end is not refused by an open question: Qt closes every window before it quits,
// and the question goes unanswered with the refusing answer, as the program's other windows go.
class QuestionAtTheEnd : public testing::TestWithParam<PromptButtons> {};

TEST_P(QuestionAtTheEnd, TheProgramsQuitClosesItUnanswered) {
    // As the main program: the quit asked for is the only one (the last window closed would post
    // another, left for the tests after this one).
    struct OnlyAskedQuit {
        OnlyAskedQuit() { QGuiApplication::setQuitOnLastWindowClosed(false); }
        ~OnlyAskedQuit() { QGuiApplication::setQuitOnLastWindowClosed(true); }
    } onlyAsked;
    QWidget other;
    other.setWindowTitle(QStringLiteral("Ondara V2 Vareveze"));
    other.show();
    ASSERT_TRUE(other.isVisible());
    std::optional<PromptAnswer> answer;
    QTimer::singleShot(0, [&] {
        answer = ShowPromptBox({"Ondara V2 Vareveze", "Would you like to save the parameters changes?",
                                PromptIcon::Question, GetParam()},
                               false, RunMessageBox);
    });
    test::OnNextModal([](QWidget*) { QCoreApplication::quit(); });
    // Only so that a refused quit fails the test instead of hanging it.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        ADD_FAILURE() << "the quit was refused";
        QCoreApplication::exit(1);
    });
    rescue.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);
    rescue.stop();
    EXPECT_TRUE(test::WaitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, std::optional<PromptAnswer>(PromptAnswer::No));
    EXPECT_FALSE(other.isVisible());
}

INSTANTIATE_TEST_SUITE_P(WithoutCancel, QuestionAtTheEnd,
                         testing::Values(PromptButtons::YesNo, PromptButtons::YesNoYesAllNoAll));

} // namespace
} // namespace ondara
