// The main window lower than its pages, whose rows scroll: a Start or Stop button stays in view
// (the main buttons, Start/Stop Receiving, Start/Stop All) or scrolls with its row, and a click that
// starts or stops something leaves every view where it was, and the focus on a control the views
// show (the button's other half where the clicked one is disabled, else the clicked one).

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
#include <vector>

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
// A row low in the list, shown once the rows are scrolled down.
constexpr int kRow = 11;
CxSkinButton* LowRow(COndaraDlg& w) {
    return w.SenderStatisticsPage()->RowButton(kRow);
}

struct Click {
    const char* what;
    int tab;
    Pick clicked;
    // The click has taken effect.
    bool (*done)(COndaraDlg&);
    // Holds the focus then; none: a control the views show.
    Pick focus;
    // It lies in rows that scroll, scrolled down to it; else it stays in view.
    bool scrolled = false;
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
         return !StopAll(w)->isEnabled() && LowRow(w)->isEnabled() && LowRow(w)->text() == "Start #12";
     },
     StartAll},
    {"row Start", 1, LowRow, [](COndaraDlg& w) { return LowRow(w)->text() == "Stop #12"; }, nullptr, true},
    {"row Stop", 1, LowRow, [](COndaraDlg& w) { return LowRow(w)->text() == "Start #12"; }, LowRow, true},
    {"Stop Receiving Traffic", 2, StopReceiving, [](COndaraDlg& w) { return !StopReceiving(w)->isEnabled(); },
     MainStart},
};

class StartStopView : public ProgramTest {
protected:
    // The views that scroll in the window: the window's own and each tab's and page's.
    QList<QScrollArea*> Views() { return Window().findChildren<QScrollArea*>(); }
    // The innermost view the widget lies in.
    static QScrollArea* ViewOf(const QWidget* widget) {
        for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* view = qobject_cast<QScrollArea*>(w)) {
                return view;
            }
        }
        return nullptr;
    }
    // The widget's whole rectangle lies in the part of the content each view around it shows.
    static bool Shown(const QWidget* widget) {
        if (!widget->isVisible()) {
            return false;
        }
        for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* view = qobject_cast<QScrollArea*>(w)) {
                const QRect at(widget->mapTo(view->viewport(), QPoint(0, 0)), widget->size());
                if (!view->viewport()->rect().contains(at)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Which control it is, for a failure's message.
    static std::string Describe(const QWidget* widget) {
        if (widget == nullptr) {
            return "nothing";
        }
        QString text = widget->objectName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button != nullptr) {
            text +=
                QStringLiteral(" \"%1\"").arg(button->text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        return (QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + text)
            .toStdString();
    }
    // Where the widget lies in its view, for a failure's message.
    static std::string Where(const QWidget* widget) {
        const QScrollArea* view = ViewOf(widget);
        if (view == nullptr) {
            return "in no view";
        }
        const QRect at(widget->mapTo(view->viewport(), QPoint(0, 0)), widget->size());
        const QSize size = view->viewport()->size();
        return QString::asprintf("%d,%d %dx%d in %s of %dx%d", at.x(), at.y(), at.width(), at.height(),
                                 qPrintable(view->objectName()), size.width(), size.height())
            .toStdString();
    }
    std::vector<int> Positions() {
        std::vector<int> positions;
        for (QScrollArea* view : Views()) {
            positions.push_back(view->verticalScrollBar()->value());
            positions.push_back(view->horizontalScrollBar()->value());
        }
        return positions;
    }
};

TEST_F(StartStopView, ClicksOnStartAndStopKeepTheViewsAndTheFocusOnAShownControl) {
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, kRow, port);
    Start({"-CONTEXT:" + SaveContext(*image)});
    Window().show();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    // Every page shown once: the content has its full size.
    for (int tab = 0; tab < Window().Tabs()->count(); ++tab) {
        Window().Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    auto* window = Window().findChild<QScrollArea*>(QStringLiteral("mainScroll"));
    ASSERT_NE(window, nullptr);
    // Lower than the pages, wide enough for them: the rows scroll down, the window does not.
    const QSize size(window->widget()->sizeHint().width() + 100, 420);
    Window().windowHandle()->resize(size);
    ASSERT_TRUE(Eventually([&] {
        Window().Tabs()->setCurrentIndex(1);
        QScrollArea* rows = ViewOf(LowRow(Window()));
        return Window().size() == size && rows->verticalScrollBar()->maximum() > 0 &&
               window->verticalScrollBar()->maximum() == 0 && !window->horizontalScrollBar()->isVisible();
    }));

    for (const Click& click : kClicks) {
        SCOPED_TRACE(click.what);
        Window().Tabs()->setCurrentIndex(click.tab);
        CxSkinButton* clicked = click.clicked(Window());
        CxSkinButton* holder = click.focus != nullptr ? click.focus(Window()) : clicked;
        ASSERT_TRUE(Eventually([&] { return clicked->isEnabled(); }));
        // Scrolled down to the button, as far as its view goes (the content settles its size first).
        QScrollArea* view = ViewOf(clicked);
        ASSERT_NE(view, nullptr);
        QScrollBar& bar = *view->verticalScrollBar();
        ASSERT_TRUE(Eventually([&] {
            bar.setValue(bar.maximum());
            view->ensureWidgetVisible(holder, 0, 0);
            view->ensureWidgetVisible(clicked, 0, 0);
            return Shown(clicked) && Shown(holder);
        })) << Where(clicked)
            << " / " << Where(holder);
        if (click.scrolled) {
            ASSERT_GT(bar.value(), 0) << "the button shows without scrolling";
        } else {
            EXPECT_EQ(bar.value(), 0) << "a Start/Stop button that should stay in view was scrolled to";
        }
        const std::vector<int> positions = Positions();
        QTest::mouseClick(clicked, Qt::LeftButton);
        ASSERT_TRUE(Eventually([&] { return click.done(Window()); })) << "the click took no effect";
        const auto heldAsItShould = [&] {
            QWidget* focus = QApplication::focusWidget();
            if (click.focus != nullptr) {
                return focus == holder;
            }
            return focus != nullptr && Window().isAncestorOf(focus) && focus->isEnabled() && Shown(focus);
        };
        EXPECT_TRUE(Eventually(heldAsItShould))
            << "the focus is on " << Describe(QApplication::focusWidget());
        EXPECT_EQ(Positions(), positions) << "a view moved";
        if (click.focus != nullptr) {
            EXPECT_TRUE(Shown(holder)) << Where(holder);
        }
    }
}

} // namespace
} // namespace ondara::mwtest
