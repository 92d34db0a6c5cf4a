// The guide opened by the Help button of a modal dialog of the program in this process: it turns
// pages, scrolls and closes while the dialog is up, and the dialog goes on taking input. Clicks,
// keys and the wheel reach the windows through the window layer, which drops them for a window
// that a modal dialog blocks.

#include "main_program/help/help_viewer.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/pages/sender_parameters_page.h"
#include "main_program/pages/sender_row_widgets.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include <QApplication>
#include <QDialog>
#include <QPdfView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace ondara::mwtest {
namespace {

QPoint InWindow(QWidget* w, QPoint at) {
    return w->mapTo(w->window(), at);
}

void Click(QWidget* w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w, w->rect().center()));
}

void Key(QWidget* window, Qt::Key key) {
    QTest::keyClick(window->windowHandle(), key);
}

void WheelDown(QWidget* w) {
    const QPointF local = InWindow(w, w->rect().center());
    QWindow* window = w->window()->windowHandle();
    QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(), QPoint(0, -360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &wheel);
}

QPushButton* HelpButtonOf(QDialog* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == QLatin1String("Help")) {
            return button;
        }
    }
    return nullptr;
}

HelpViewer* ShownGuide() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* viewer = qobject_cast<HelpViewer*>(w); viewer != nullptr && viewer->isVisible()) {
            return viewer;
        }
    }
    return nullptr;
}

class DialogHelp : public ProgramTest {
protected:
    // Opens a dialog with `open`, then runs `whileOpen` once it is the modal window; the dialog
    // is made to go if it is still there afterwards.
    void WithModalDialog(const std::function<void()>& open, const std::function<void(QDialog&)>& whileOpen) {
        bool ran = false;
        auto* poll = new QTimer(&Window());
        QObject::connect(poll, &QTimer::timeout, [&ran, &whileOpen, poll] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible() || ran) {
                return;
            }
            ran = true;
            poll->stop();
            whileOpen(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog did not go";
                dialog->reject();
            }
        });
        poll->start(20);
        open();
        delete poll;
        EXPECT_TRUE(ran);
    }
};

TEST_F(DialogHelp, TheGuideOfAModalDialogTurnsPagesScrollsAndClosesWhileTheDialogStaysUsable) {
    auto image = QuietContext();
    UdpSenderRow(*image, 0, test::FreePort());
    WriteProfile({1, SaveContext(*image)});
    Start({});
    Window().show();

    struct Case {
        const char* dialog;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"export", [this] { Window().SenderStatisticsPage()->ExportParametersButton()->click(); }},
        {"row parameters", [this] { Window().SenderParametersPage()->RowWidgets(0).Parameters()->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        WithModalDialog(c.open, [](QDialog& dialog) {
            QPushButton* help = HelpButtonOf(&dialog);
            ASSERT_NE(help, nullptr);
            Click(help);
            HelpViewer* guide = ShownGuide();
            ASSERT_NE(guide, nullptr);
            const int page = guide->CurrentPage();
            ASSERT_GT(page, 1);

            // Pages turn by the buttons and by the keyboard.
            Click(guide->NextButton());
            EXPECT_EQ(guide->CurrentPage(), page + 1);
            guide->PageField()->setFocus();
            Key(guide, Qt::Key_Down);
            EXPECT_EQ(guide->CurrentPage(), page);

            // The page, wider than the window, scrolls under the wheel.
            guide->View()->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            QApplication::processEvents();
            QScrollBar* bar = guide->View()->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            const int before = bar->value();
            WheelDown(guide->View()->viewport());
            EXPECT_GT(bar->value(), before);

            guide->windowHandle()->close();
            QApplication::processEvents();
            EXPECT_FALSE(guide->isVisible());

            // The dialog takes keys all along: Escape closes it.
            Key(&dialog, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
        });
    }

    // Opened again with no dialog up, it is still a window of its own and works.
    WithModalDialog(cases[0].open, [](QDialog& dialog) {
        Click(HelpButtonOf(&dialog));
        Key(&dialog, Qt::Key_Escape);
    });
    QApplication::processEvents();
    HelpViewer* guide = ShownGuide();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(guide->parentWidget(), nullptr);
    const int page = guide->CurrentPage();
    Click(guide->NextButton());
    EXPECT_EQ(guide->CurrentPage(), page + 1);
}

} // namespace
} // namespace ondara::mwtest
