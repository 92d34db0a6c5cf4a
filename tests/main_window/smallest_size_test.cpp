// The main window of the program in this process made as small as it lets itself be: on every
// tab no control lies over another or past the edge of what holds it, and what the first tab's
// controls say stays whole.

#include "main_program/controls/en_tab_widget.h"
#include "main_program/controls/group_box.h"
#include "main_program/main_window/ondara_dlg.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/test_net.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace ondara::mwtest {
namespace {

std::string Name(const QWidget* w) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QRect g = w->geometry();
    return name.toStdString() + " " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
           std::to_string(g.width()) + "x" + std::to_string(g.height());
}

std::vector<QWidget*> ShownChildren(QWidget* parent) {
    std::vector<QWidget*> shown;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && child->isVisible() && !child->geometry().isEmpty()) {
            shown.push_back(child);
        }
    }
    return shown;
}

// Two shown siblings either lie apart or one holds the other whole (a frame drawn behind its
// controls); each lies inside what holds it. Scroll areas show a part of what they hold.
void FindOverlaps(QWidget* parent, std::vector<std::string>& faults) {
    const std::vector<QWidget*> children = ShownChildren(parent);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const QRect a = children[i]->geometry();
        if (!parent->rect().contains(a) && qobject_cast<QStackedWidget*>(parent) == nullptr &&
            parent->objectName() != QLatin1String("qt_scrollarea_viewport")) {
            faults.push_back(Name(children[i]) + " past the edge of " + Name(parent));
        }
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            const QRect b = children[j]->geometry();
            if (a.intersects(b) && !a.contains(b) && !b.contains(a)) {
                faults.push_back(Name(children[i]) + " over " + Name(children[j]));
            }
        }
        FindOverlaps(children[i], faults);
    }
}

// A control whose text is cut short, or lower than a line of its text.
void FindCutTexts(QWidget* root, std::vector<std::string>& faults) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool showsText =
            qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QAbstractButton*>(w) != nullptr ||
            qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
        if (!w->isVisible() || !showsText) {
            continue;
        }
        if (w->height() < w->fontMetrics().height()) {
            faults.push_back(Name(w) + " lower than a line of text");
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->wordWrap()) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        }
        text.remove(QLatin1Char('&'));
        // A caption on two lines is as wide as its longer line.
        int widest = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
        }
        if (!text.contains(QLatin1Char('<')) && widest > w->contentsRect().width()) {
            faults.push_back(Name(w) + " cuts \"" + text.toStdString() + "\"");
        }
    }
}

class SmallestSize : public ProgramTest {
protected:
    void ExpectEveryTabWhole(QSize size) {
        QTabBar* bar = Window().Tabs()->tabBar();
        for (int tab = 0; tab < bar->count(); ++tab) {
            SCOPED_TRACE(bar->tabText(tab).toStdString());
            Window().Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            ASSERT_EQ(Window().size(), size);
            // Every tab's caption is whole.
            EXPECT_GE(bar->tabRect(tab).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(tab)));
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(tab)));
            std::vector<std::string> faults;
            FindOverlaps(Window().centralWidget(), faults);
            if (tab == 0) {
                FindCutTexts(Window().centralWidget(), faults);
            }
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        }
    }
};

TEST_F(SmallestSize, NoControlOverlapsAnotherOnAnyTabAndTheFirstTabStaysReadable) {
    auto image = QuietContext();
    UdpSenderRow(*image, 0, test::FreePort());
    UdpReceiverRow(*image, 0, test::FreePort());
    WriteProfile({1, SaveContext(*image)});
    Start({});
    Window().show();
    QTabBar* bar = Window().Tabs()->tabBar();
    // A page counts once it has been shown.
    for (int tab = 0; tab < bar->count(); ++tab) {
        Window().Tabs()->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    Window().resize(1, 1);
    QApplication::processEvents();
    const QSize smallest = Window().size();
    EXPECT_EQ(smallest, Window().minimumSize());
    EXPECT_GT(smallest.width(), 1);
    ExpectEveryTabWhole(smallest);

    // Made smaller still by the window system, as a window manager that ignores the smallest
    // size does: the content scrolls instead.
    Window().windowHandle()->resize(700, 450);
    QApplication::processEvents();
    ASSERT_EQ(Window().size(), QSize(700, 450));
    ExpectEveryTabWhole(QSize(700, 450));
}

// In the room of a 1366x768 laptop under a desktop's bars and of a 1024x600 netbook, each tab
// lies within the window: the window itself does not scroll, the status band's texts read whole,
// and no control lies over another.
TEST_F(SmallestSize, TheRoomOfALaptopOrANetbookScrollsOnlyThePagesAndKeepsTheBandWhole) {
    auto image = QuietContext();
    UdpSenderRow(*image, 0, test::FreePort());
    UdpReceiverRow(*image, 0, test::FreePort());
    WriteProfile({1, SaveContext(*image)});
    Start({});
    Window().show();
    auto* window = Window().findChild<QScrollArea*>(QStringLiteral("mainScroll"));
    ASSERT_NE(window, nullptr);
    QWidget* band = Window().StatusGroup(0)->parentWidget();
    for (const QSize room : {QSize(1366, 700), QSize(1024, 540)}) {
        SCOPED_TRACE(std::to_string(room.width()) + "x" + std::to_string(room.height()));
        Window().windowHandle()->resize(room);
        QTabBar* bar = Window().Tabs()->tabBar();
        for (int tab = 0; tab < bar->count(); ++tab) {
            SCOPED_TRACE(bar->tabText(tab).toStdString());
            Window().Tabs()->setCurrentIndex(tab);
            ASSERT_TRUE(Eventually([&] {
                QApplication::processEvents();
                return Window().size() == room && window->widget()->size() == window->viewport()->size();
            })) << "the window scrolls: its content is "
                << window->widget()->width() << "x" << window->widget()->height();
            std::vector<std::string> faults;
            FindOverlaps(Window().centralWidget(), faults);
            FindCutTexts(band, faults);
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        }
    }
}

} // namespace
} // namespace ondara::mwtest
