// A modal dialog or box blocks the window it belongs to, not a companion window beside it (the
// guide, the serving window), whichever window is active as it opens; the window kept above the main
// window (the information window) is blocked with the main window, under the box.

#include "common/prompt.h"
#include "common/widgets/message_box_prompt.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_modality.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ondara {
namespace {

// Whether Qt holds the window blocked by a modal one: it takes no input then.
class BlockWatch final : public QObject {
public:
    explicit BlockWatch(QWidget& window) { window.installEventFilter(this); }
    bool blocked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) {
            blocked = true;
        } else if (event->type() == QEvent::WindowUnblocked) {
            blocked = false;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct Blocked {
    bool main = false;
    bool guide = false;
    bool above = false;
    const QWindow* owner = nullptr;
};

// Runs the modal window and notes what it blocks once it is up.
Blocked BlockedWhileUp(QDialog& modal, const BlockWatch& main, const BlockWatch& guide,
                       const BlockWatch& above) {
    Blocked seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &modal, [&] {
        if (QApplication::activeModalWidget() == &modal) {
            seen = {main.blocked, guide.blocked, above.blocked, modal.windowHandle()->transientParent()};
            modal.done(0);
        }
    });
    poll.start(5);
    modal.exec();
    return seen;
}

std::unique_ptr<QDialog> DialogOf(QWidget& owner) {
    auto dialog = std::make_unique<QDialog>(&owner);
    dialog->resize(200, 100); // no layout to size it
    return dialog;
}

// The main window and the guide beside it, both on the screen.
class ModalWindows : public testing::Test {
protected:
    void SetUp() override {
        main.resize(400, 300);
        SetWindowRole(main, WindowRole::Main);
        SetWindowPlacement(guide, WindowPlacement::Beside);
        SetWindowRole(guide, WindowRole::Companion);
        guide.resize(300, 300);
        SetWindowRole(serving, WindowRole::Companion);
        serving.resize(200, 100);
        SetWindowRole(above, WindowRole::AboveMain);
        above.resize(200, 100);
        main.show();
        guide.show();
        serving.show();
        above.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&serving));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&above));
    }

    Blocked WhileUp(QDialog& modal) { return BlockedWhileUp(modal, mainWatch, guideWatch, aboveWatch); }

    QWidget main;
    QWidget guide{nullptr, Qt::Window};
    // A window shown beside the program's that owns nothing, as the serving window.
    QDialog serving;
    // Kept above the main window, as the information window; the main window its parent too, as a
    // window a program makes from its main window may have it: the role decides, not the parent.
    QWidget above{&main, Qt::Window};
    const BlockWatch mainWatch{main};
    const BlockWatch guideWatch{guide};
    const BlockWatch aboveWatch{above};
};

TEST_F(ModalWindows, BlockTheWindowTheyBelongToNotTheGuideBesideIt) {
    struct Case {
        const char* what;
        QWidget* active;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const auto box = [] {
        return std::unique_ptr<QDialog>(
            MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo}));
    };
    const Case cases[] = {
        {"a dialog of the main window", &main, [&] { return DialogOf(main); }},
        {"a box without a parent, the main window active", &main, box},
        {"a box without a parent, the guide active", &guide, box},
        {"a box without a parent, the serving window active", &serving, box},
        {"a dialog of the main window, the guide active", &guide, [&] { return DialogOf(main); }},
        {"a box without a parent, the window kept above the main window active", &above, box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.active));
        const std::unique_ptr<QDialog> modal = c.make();
        const Blocked seen = WhileUp(*modal);
        EXPECT_TRUE(seen.main) << "the main window was not blocked";
        EXPECT_FALSE(seen.guide) << "the guide was blocked";
        EXPECT_TRUE(seen.above) << "the window kept above the main window stayed usable over the box";
        EXPECT_EQ(seen.owner, main.windowHandle()) << "not the main window's";
        EXPECT_FALSE(mainWatch.blocked) << "the main window stayed blocked";
    }
}

// A box asked while a dialog is up (a request's, a timer's) belongs to the dialog, whichever
// window is active, and blocks it and the main window; with its parent blocked by the dialog it
// still belongs to the dialog.
TEST_F(ModalWindows, ABoxAskedWhileADialogIsUpBelongsToTheDialog) {
    const std::unique_ptr<QDialog> dialog = DialogOf(main);
    struct Case {
        const char* what;
        QWidget* parent;
    };
    // A window of the main window's own (not modal), which Qt blocks with the main window.
    QDialog tool(&main);
    tool.resize(150, 80);
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    const Case cases[] = {{"without a parent", nullptr},
                          {"of the main window", &main},
                          {"of a window Qt blocks with the main window", &tool}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QWindow* boxOwner = nullptr;
        bool dialogBlocked = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            QTest::qWaitForWindowExposed(dialog.get());
            guide.activateWindow();
            QTest::qWaitForWindowActive(&guide);
            const std::unique_ptr<QMessageBox> box =
                MakeMessageBox({"Ondara V2", "A question", PromptIcon::Question, PromptButtons::YesNo});
            if (c.parent != nullptr) {
                box->setParent(c.parent, box->windowFlags());
            }
            const BlockWatch dialogWatch(*dialog);
            QTimer::singleShot(0, box.get(), [&] {
                QTest::qWaitFor([&] { return QApplication::activeModalWidget() == box.get(); });
                boxOwner = box->windowHandle()->transientParent();
                dialogBlocked = dialogWatch.blocked;
                box->done(0);
            });
            box->exec();
            dialog->done(0);
        });
        dialog->exec();
        EXPECT_EQ(boxOwner, dialog->windowHandle());
        EXPECT_TRUE(dialogBlocked) << "the dialog stayed usable under its box";
    }
}

// A dialog used again is modal to its owner again: exec sets its modality anew each time.
TEST_F(ModalWindows, ADialogShownAgainStillBlocksOnlyItsOwner) {
    const std::unique_ptr<QDialog> dialog = DialogOf(main);
    for (int i = 0; i < 3; ++i) {
        const Blocked seen = WhileUp(*dialog);
        EXPECT_TRUE(seen.main);
        EXPECT_FALSE(seen.guide);
    }
}

} // namespace
} // namespace ondara
