// The main window made smaller than its content, scrolled down to a Start or Stop button: a click
// that starts or stops something leaves the view where it was, and the focus on a control the view
// shows (the button's other half where the clicked one is disabled, else the clicked one).

#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/skin_button.h"
#include "main_program/main_window/ondara_dlg.h"
#include "main_program/pages/receiver_page.h"
#include "main_program/statistics/widgets/sender_statistics_page.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <string>

namespace ondara::mwtest {
namespace {

using Pick = CxSkinButton* (*)(COndaraDlg&);

CxSkinButton* MainStart(COndaraDlg& w) {
    return w.StartButton();
}
CxSkinButton* MainStop(COndaraDlg& w) {
    return w.StopButton();
}
CxSkinButton* StartReceiving(COndaraDlg& w) {
    return static_cast<CReceiver*>(w.Page(MainPage::Receiver))->StartButton();
}
CxSkinButton* StopReceiving(COndaraDlg& w) {
    return static_cast<CReceiver*>(w.Page(MainPage::Receiver))->StopButton();
}
CxSkinButton* StartAll(COndaraDlg& w) {
    return w.SenderStatisticsPage()->StartAllButton();
}
CxSkinButton* StopAll(COndaraDlg& w) {
    return w.SenderStatisticsPage()->StopAllButton();
}
CxSkinButton* FirstRow(COndaraDlg& w) {
    return w.SenderStatisticsPage()->RowButton(0);
}

struct Click {
    const char* what;
    int tab;
    Pick clicked;
    // The click has taken effect.
    bool (*done)(COndaraDlg&);
    // Holds the focus then; none: a control the view shows.
    Pick focus;
};

// In order, on one program; the senders run while the receiver does. The receiver page's buttons
// hand the focus to the main Start button themselves, and so does a sender's start (its destination
// is checked again); the main Start button is disabled at once while the receiver runs, and the
// focus goes on to a control the view shows, which one depending on what the start has enabled by
// then.
const Click kClicks[] = {
    {"main Start under Sender - Parameters", 0, MainStart,
     [](COndaraDlg& w) { return MainStop(w)->isEnabled(); }, MainStop},
    {"main Stop under Sender - Parameters", 0, MainStop,
     [](COndaraDlg& w) { return !MainStop(w)->isEnabled(); }, MainStart},
    {"main Start under the receiver page", 2, MainStart,
     [](COndaraDlg& w) { return MainStop(w)->isEnabled(); }, MainStop},
    {"main Stop under the receiver page", 2, MainStop,
     [](COndaraDlg& w) { return !MainStop(w)->isEnabled(); }, MainStart},
    {"Start Receiving Traffic", 2, StartReceiving,
     [](COndaraDlg& w) { return StopReceiving(w)->isEnabled(); }, MainStart},
    {"Start All Connections", 1, StartAll, [](COndaraDlg& w) { return StopAll(w)->isEnabled(); }, nullptr},
    {"Stop All Connections", 1, StopAll,
     [](COndaraDlg& w) {
         return !StopAll(w)->isEnabled() && FirstRow(w)->isEnabled() && FirstRow(w)->text() == "Start #01";
     },
     StartAll},
    {"row Start", 1, FirstRow, [](COndaraDlg& w) { return FirstRow(w)->text() == "Stop #01"; }, nullptr},
    {"row Stop", 1, FirstRow, [](COndaraDlg& w) { return FirstRow(w)->text() == "Start #01"; }, FirstRow},
    {"Stop Receiving Traffic", 2, StopReceiving, [](COndaraDlg& w) { return !StopReceiving(w)->isEnabled(); },
     MainStart},
};

class StartStopView : public ProgramTest {
protected:
    QScrollArea& View() { return *Window().findChild<QScrollArea*>(QStringLiteral("mainScroll")); }

    // The widget's whole rectangle lies in the part of the content the view shows.
    bool Shown(const QWidget* widget) {
        const QRect at(widget->mapTo(View().viewport(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && View().viewport()->rect().contains(at);
    }
    // Which control it is, for a failure's message.
    static std::string Describe(const QWidget* widget) {
        if (widget == nullptr) {
            return "nothing";
        }
        QString text = widget->objectName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button != nullptr) {
            text += QStringLiteral(" \"%1\"").arg(button->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        return (QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + text).toStdString();
    }
    // Where the widget lies in the view, for a failure's message.
    std::string Where(const QWidget* widget) {
        const QRect at(widget->mapTo(View().viewport(), QPoint(0, 0)), widget->size());
        const QSize view = View().viewport()->size();
        return QString::asprintf("%d,%d %dx%d in a view of %dx%d", at.x(), at.y(), at.width(), at.height(),
                                 view.width(), view.height())
            .toStdString();
    }
};

TEST_F(StartStopView, ClicksOnStartAndStopKeepTheViewAndTheFocusOnAShownControl) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port);
    Start({"-CONTEXT:" + SaveContext(*image)});
    Window().show();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // Every page shown once: the content has its full size.
    for (int tab = 0; tab < Window().Tabs()->count(); ++tab) {
        Window().Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    // Lower than the content, as wide: the view scrolls down only.
    const QSize size(View().widget()->sizeHint().width() + 100, 420);
    Window().windowHandle()->resize(size);
    ASSERT_TRUE(Eventually([&] {
        return Window().size() == size && View().verticalScrollBar()->maximum() > 0 &&
               !View().horizontalScrollBar()->isVisible();
    }));

    for (const Click& click : kClicks) {
        SCOPED_TRACE(click.what);
        Window().Tabs()->setCurrentIndex(click.tab);
        CxSkinButton* clicked = click.clicked(Window());
        CxSkinButton* holder = click.focus != nullptr ? click.focus(Window()) : clicked;
        ASSERT_TRUE(Eventually([&] { return clicked->isEnabled(); }));
        // Scrolled down to the button, as far as the view goes (the content settles its size first).
        QScrollBar& bar = *View().verticalScrollBar();
        ASSERT_TRUE(Eventually([&] {
            bar.setValue(bar.maximum());
            View().ensureWidgetVisible(holder, 0, 0);
            View().ensureWidgetVisible(clicked, 0, 0);
            return Shown(clicked) && Shown(holder);
        })) << Where(clicked)
            << " / " << Where(holder);
        const int value = bar.value();
        ASSERT_GT(value, 0) << "the button shows without scrolling";
        QTest::mouseClick(clicked, Qt::LeftButton);
        ASSERT_TRUE(Eventually([&] { return click.done(Window()); })) << "the click took no effect";
        const auto heldAsItShould = [&] {
            QWidget* focus = QApplication::focusWidget();
            if (click.focus != nullptr) {
                return focus == holder;
            }
            return focus != nullptr && View().widget()->isAncestorOf(focus) && focus->isEnabled() && Shown(focus);
        };
        EXPECT_TRUE(Eventually(heldAsItShould)) << "the focus is on " << Describe(QApplication::focusWidget());
        EXPECT_EQ(bar.value(), value);
        if (click.focus != nullptr) {
            EXPECT_TRUE(Shown(holder)) << Where(holder);
        }
    }
}

} // namespace
} // namespace ondara::mwtest
