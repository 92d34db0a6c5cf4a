/*
 * Drives a skinned button through synthetic input and reads back its check state, pushed look,
 * clicks, caption, colours and enabled state. Mouse and key events go straight to the widget with
 * sendEvent, so a handler has finished before the next line runs. Work the button posts instead,
 * such as unchecking a sibling radio or an evaluation asked for by another thread, needs a
 * processEvents call before it can be seen. The last test ties two buttons to
 * MainStartStopButtons, where EnableWindow on one of them re-evaluates both from the inputs the
 * provider returns.
 */
#include "main_program/controls/skin_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

namespace ondara {
namespace {

// The changed button is fixed to the left one, while buttons is the state after the event:
// LeftButton for a press or a drag, NoButton for a release. sendEvent delivers synchronously, so
// the event can live on the stack.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses and releases at the same point. The widget must be larger than 5 by 5 pixels, or the
// release falls outside and gives no click.
void Click(QWidget* w) {
    SendMouse(w, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
}

TEST(SkinButton, EnablingWaitsForTheMainWindow) {
    std::atomic<bool> guiReady{false};
    // The parent is declared before its stack child, so the child is destroyed first and detaches
    // itself. In the other order the parent would delete an object that is not on the heap.
    QWidget parent;
    CxSkinButton button(guiReady, QStringLiteral("Browse"), &parent);
    button.setEnabled(false);
    // The call returns true although the button stays disabled, so the result can't be read as the
    // new state.
    EXPECT_TRUE(button.EnableWindow(true));
    EXPECT_FALSE(button.isEnabledTo(&parent));
    // The button was built while the flag was false and still sees the change, so it reads the
    // flag at call time. The flag has to outlive the button.
    guiReady = true;
    button.EnableWindow(true);
    EXPECT_TRUE(button.isEnabledTo(&parent));
    button.EnableWindow(false);
    EXPECT_FALSE(button.isEnabledTo(&parent));
}

TEST(SkinButton, CheckEmulationByKind) {
    const std::atomic<bool> guiReady{false};
    QWidget parent;
    CxSkinButton push(guiReady, QStringLiteral("p"), &parent);
    CxSkinButton check(guiReady, QStringLiteral("c"), &parent, CxSkinButton::Kind::Check);
    CxSkinButton radio1(guiReady, QStringLiteral("r1"), &parent, CxSkinButton::Kind::Radio);
    CxSkinButton radio2(guiReady, QStringLiteral("r2"), &parent, CxSkinButton::Kind::Radio);
    // Gives each button a size that holds the point (5, 5) used by Click.
    for (CxSkinButton* b : {&push, &check, &radio1, &radio2}) {
        b->resize(60, 24);
    }
    // A push button ignores SetCheck and keeps reporting 0.
    push.SetCheck(1);
    EXPECT_EQ(push.GetCheck(), 0);

    Click(&check);
    EXPECT_EQ(check.GetCheck(), 1);
    Click(&check);
    EXPECT_EQ(check.GetCheck(), 0);
    // The key press alone toggles the check; no release is sent.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&check, &space);
    EXPECT_EQ(check.GetCheck(), 1);

    Click(&radio1);
    QCoreApplication::processEvents();
    EXPECT_EQ(radio1.GetCheck(), 1);
    // Checking radio2 clears radio1 because both share a parent, but the check box under that
    // parent keeps its state.
    Click(&radio2);
    QCoreApplication::processEvents(); // the uncheck is posted
    EXPECT_EQ(radio2.GetCheck(), 1);
    EXPECT_EQ(radio1.GetCheck(), 0);
    EXPECT_EQ(check.GetCheck(), 1); // not a radio
}

// The button is 80 pixels wide, so x = 10 and 20 lie inside and x = 200 outside. Leaving lifts the
// pushed look and coming back restores it while the mouse button stays held.
TEST(SkinButton, PushedLookFollowsTheCursorAndReleaseOutsideGivesNoClick) {
    const std::atomic<bool> guiReady{false};
    CxSkinButton button(guiReady, QStringLiteral("Go"));
    button.resize(80, 24);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    SendMouse(&button, QEvent::MouseMove, {200, 10}, Qt::LeftButton);
    EXPECT_FALSE(button.isDown());
    SendMouse(&button, QEvent::MouseMove, {20, 10}, Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    SendMouse(&button, QEvent::MouseMove, {200, 10}, Qt::LeftButton);
    SendMouse(&button, QEvent::MouseButtonRelease, {200, 10}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);
}

// Qt sends the second press of a double click as MouseButtonDblClick instead of MouseButtonPress.
// The button has to treat it as a press, or the second release would yield no click.
TEST(SkinButton, DoubleClickGivesTwoClicks) {
    const std::atomic<bool> guiReady{false};
    CxSkinButton button(guiReady, QStringLiteral("Go"));
    button.resize(80, 24);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    SendMouse(&button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    SendMouse(&button, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    SendMouse(&button, QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(SkinButton, MainButtonsFollowTheCaptionRules) {
    const std::atomic<bool> guiReady{true};
    QWidget dialog;
    auto* start = new CxSkinButton(guiReady, QStringLiteral("Start Sender and\nReceiver"), &dialog);
    auto* stop = new CxSkinButton(guiReady, QStringLiteral("Stop Sender and\nReceiver"), &dialog);
    auto* startAll = new CxSkinButton(guiReady, QStringLiteral("Start All"), &dialog);
    start->setEnabled(false);
    stop->setEnabled(false);
    MainStartStopButtons mainButtons;
    mainButtons.SetButtons(start, stop);
    mainButtons.SetStartAll(startAll);

    StartStopInputs state;
    state.receiverReady = true;
    state.readySenders = 1;
    state.runningSenders = 1; // rule 9
    // Captures state by reference, so each later assignment to it is what the next evaluation
    // reads.
    mainButtons.SetInputsProvider([&state] { return state; });

    // While Start is busy, EnableWindow on Stop changes neither button, and the captions stay as
    // built.
    start->SetBusy(true);
    stop->EnableWindow(true);
    EXPECT_FALSE(start->isEnabledTo(&dialog));
    EXPECT_FALSE(stop->isEnabledTo(&dialog));
    EXPECT_EQ(start->text(), QStringLiteral("Start Sender and\nReceiver"));

    start->SetBusy(false);
    start->EnableWindow(false); // the argument does not count
    EXPECT_EQ(start->text(), QStringLiteral("Start Sender\nand Receiver"));
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Sender"));
    EXPECT_TRUE(start->isEnabledTo(&dialog));
    EXPECT_TRUE(stop->isEnabledTo(&dialog));
    EXPECT_EQ(stop->FaceColor(), kHighlightedFace);
    EXPECT_EQ(stop->TextColor(), kNavyText);

    state.runningSenders = 0; // rule 12: Stop greyed, back to the button face
    stop->EnableWindow(true);
    EXPECT_FALSE(stop->isEnabledTo(&dialog));
    EXPECT_EQ(stop->FaceColor(), ColorRefOf(QApplication::palette().color(QPalette::Button)));

    // Starts from default inputs so that fields set for the earlier rules don't take part.
    state = StartStopInputs{};
    state.receiving = true;
    state.unitaryMode = true;
    state.senderActive = true; // rule 3 also greys Start All
    // Enabled by hand first, so the greying checked below can come only from the evaluation.
    startAll->setEnabled(true);
    start->EnableWindow(true);
    EXPECT_FALSE(startAll->isEnabledTo(&dialog));

    // From another thread the evaluation is queued to the GUI thread.
    state = StartStopInputs{}; // rule 20
    std::thread worker([start] { start->EnableWindow(true); });
    worker.join();
    // The join ends the worker, not the queued evaluation: the caption still reflects the previous
    // inputs until processEvents runs it.
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Receiver"));
    QCoreApplication::processEvents();
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Sender"));
}

} // namespace
} // namespace ondara
