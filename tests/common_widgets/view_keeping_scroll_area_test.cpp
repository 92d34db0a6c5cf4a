// A scrolled view whose focused control is disabled by the work it starts: the view stays put, and
// the focus comes back to the control's pair once that is enabled, whatever else the same work
// disabled on the way.

#include "common/widgets/view_keeping_scroll_area.h"

#include "common/gui_thread_call.h"

#include "tests/support/test_net.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ondara {
namespace {

class ViewKeepingScrollAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_area = new ViewKeepingScrollArea(
            [this](const QWidget* w) -> QWidget* {
                return w == m_start ? m_stop : w == m_stop ? m_start : nullptr;
            },
            &m_window);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // The first button above the view, so that a focus handed to it would scroll up.
        column->addWidget(new QPushButton(QStringLiteral("top")));
        column->addSpacing(600);
        m_start = new QPushButton(QStringLiteral("Start"));
        m_stop = new QPushButton(QStringLiteral("Stop"));
        m_first = new QPushButton(QStringLiteral("first"));
        m_second = new QPushButton(QStringLiteral("second"));
        for (QPushButton* b : {m_start, m_stop, m_first, m_second}) {
            column->addWidget(b);
        }
        m_stop->setEnabled(false);
        m_area->setWidget(content);
        auto* outer = new QVBoxLayout(&m_window);
        outer->addWidget(m_area);
        m_window.resize(300, 250);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        QScrollBar& bar = *m_area->verticalScrollBar();
        bar.setValue(bar.maximum());
        m_start->setFocus();
        ASSERT_GT(bar.value(), 0);
        ASSERT_EQ(QApplication::focusWidget(), m_start);
    }

    bool FocusEventually(QWidget* w) {
        return test::Eventually([&] {
            QApplication::processEvents();
            return QApplication::focusWidget() == w;
        });
    }

    QWidget m_window;
    ViewKeepingScrollArea* m_area = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_second = nullptr;
};

TEST_F(ViewKeepingScrollAreaTest, ThePairTakesTheFocusBackAfterStandInsWereDisabledInTurn) {
    const int value = m_area->verticalScrollBar()->value();
    // Start greyed before Stop is enabled: the next shown control stands in.
    m_start->setEnabled(false);
    ASSERT_TRUE(FocusEventually(m_first));
    // The work greys the stand-in too, then the one after it.
    m_first->setEnabled(false);
    ASSERT_TRUE(FocusEventually(m_second));
    m_second->setEnabled(false);
    QApplication::processEvents();
    m_stop->setEnabled(true);
    EXPECT_TRUE(FocusEventually(m_stop));
    EXPECT_EQ(m_area->verticalScrollBar()->value(), value);
}

TEST_F(ViewKeepingScrollAreaTest, AFocusTheUserMovedIsLeftWhereItIs) {
    m_start->setEnabled(false);
    ASSERT_TRUE(FocusEventually(m_first));
    m_second->setFocus(Qt::MouseFocusReason);
    m_stop->setEnabled(true);
    // Behind whatever the view posted for it.
    bool handled = false;
    PostBehind(m_area, [&handled] { handled = true; });
    ASSERT_TRUE(test::Eventually([&] {
        QApplication::processEvents();
        return handled;
    }));
    EXPECT_EQ(QApplication::focusWidget(), m_second);
}

// A view beside a column of row buttons scrolls with it, and outlives it without touching it once
// it is gone: the column's parts still send events while it is destroyed (the sanitizer build
// catches a view that reached the column through them).
TEST(ViewBesideRows, ScrollsWithItsLeaderAndOutlivesIt) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* leader = new QScrollArea;
    auto* beside = new ViewKeepingScrollArea([](const QWidget*) { return nullptr; }, nullptr);
    for (QScrollArea* area : {leader, static_cast<QScrollArea*>(beside)}) {
        auto* content = new QWidget;
        content->setMinimumSize(100, 1000);
        area->setWidgetResizable(true);
        area->setWidget(content);
        row->addWidget(area);
    }
    beside->ScrollBeside(*leader);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    leader->verticalScrollBar()->setValue(300);
    EXPECT_TRUE(test::Eventually([&] {
        QApplication::processEvents();
        return beside->verticalScrollBar()->value() == 300;
    }));
    delete leader;
    QApplication::processEvents();
    window.resize(320, 220);
    QApplication::processEvents();
    EXPECT_EQ(beside->verticalScrollBar()->value(), 300);
}

} // namespace
} // namespace ondara
