// The row labels ("Connection #01" ...) of every page of the program in this process read whole,
// whatever room the window gives its content and in the fonts a desktop hands the program: each
// label is as wide as its text, lies inside what holds it, and no other control lies over it.

#include "main_program/controls/en_tab_widget.h"
#include "main_program/main_window/ondara_dlg.h"
#include "tests/main_window/program_fixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

#include <string>
#include <vector>

namespace ondara::mwtest {
namespace {

std::string Describe(const QWidget* w, const QWidget* page) {
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
    return name.toStdString() + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height());
}

bool IsRowLabel(const QLabel* label) {
    static const QRegularExpression kRowText(QStringLiteral("^Connection #\\d\\d$"));
    return kRowText.match(label->text()).hasMatch();
}

// The faults of the page's shown row labels; `count` is how many it shows.
std::vector<std::string> RowLabelFaults(QWidget* page, int& count) {
    std::vector<std::string> faults;
    count = 0;
    const QList<QWidget*> all = page->findChildren<QWidget*>();
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->isVisible() || !IsRowLabel(label)) {
            continue;
        }
        ++count;
        const std::string text = label->text().toStdString();
        if (label->contentsRect().width() < label->fontMetrics().horizontalAdvance(label->text()) ||
            label->contentsRect().height() < label->fontMetrics().height()) {
            faults.push_back(Describe(label, page) + " cuts \"" + text + "\"");
        }
        const QRect place(label->mapTo(page, QPoint(0, 0)), label->size());
        // Rows scroll in a view: one the view does not show whole is reached by scrolling, and
        // what lies around the view (its bars, the buttons below it) may lie over its hidden part.
        bool inView = true;
        for (QWidget* holder = label->parentWidget(); holder != page; holder = holder->parentWidget()) {
            if (holder->objectName() == QLatin1String("qt_scrollarea_viewport") &&
                !QRect(holder->mapTo(page, QPoint(0, 0)), holder->size()).contains(place)) {
                inView = false;
            }
        }
        if (!inView) {
            continue;
        }
        for (QWidget* holder = label->parentWidget(); holder != page; holder = holder->parentWidget()) {
            if (!QRect(holder->mapTo(page, QPoint(0, 0)), holder->size()).contains(place)) {
                faults.push_back(Describe(label, page) + " past the edge of " + Describe(holder, page));
            }
        }
        for (QWidget* other : all) {
            if (other == label || !other->isVisible() || other->isAncestorOf(label) ||
                label->isAncestorOf(other)) {
                continue;
            }
            if (QRect(other->mapTo(page, QPoint(0, 0)), other->size()).intersects(place)) {
                faults.push_back(Describe(other, page) + " over " + Describe(label, page));
            }
        }
    }
    return faults;
}

struct DesktopFont {
    const char* name;
    QFont font;
};

class RowLabels : public ProgramTest {
protected:
    ~RowLabels() override { QApplication::setFont(m_original); }

    // Every page of every tab shown in turn, its content laid out at `width` (at least the
    // smallest width it takes); returns the number of pages with row labels.
    int ExpectLabelsWholeOnEveryPage(int width) {
        int pagesWithLabels = 0;
        CEnTabWidget* tabs = Window().Tabs();
        auto* scroll = Window().findChild<QScrollArea*>(QStringLiteral("mainScroll"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // Each tab's pages lie in a view of their own.
            auto* stack = tabs->widget(tab)->findChild<QStackedWidget*>();
            const int pages = stack != nullptr ? stack->count() : 1;
            for (int p = 0; p < pages; ++p) {
                QWidget* page = stack != nullptr ? stack->widget(p) : tabs->widget(tab);
                if (stack != nullptr) {
                    stack->setCurrentIndex(p);
                }
                QApplication::processEvents();
                // A window that gives its content this much room across, and the height it asks for.
                QWidget* content = scroll->widget();
                content->resize(
                    content->minimumSizeHint().expandedTo(QSize(width, content->sizeHint().height())));
                QApplication::processEvents();
                SCOPED_TRACE(tabs->tabText(tab).toStdString() + ", page " + std::to_string(p) + ", content " +
                             std::to_string(content->width()));
                int count = 0;
                const std::vector<std::string> faults = RowLabelFaults(page, count);
                EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
                if (count > 0) {
                    EXPECT_EQ(count, 16);
                    ++pagesWithLabels;
                }
            }
        }
        return pagesWithLabels;
    }

    QFont m_original = QApplication::font();
};

TEST_F(RowLabels, EveryRowLabelReadsWholeOnEveryPageAtEveryWidthInTheDesktopsFonts) {
    std::vector<DesktopFont> fonts = {{"the default", QApplication::font()},
                                      {"DejaVu Sans 11", QFont(QStringLiteral("DejaVu Sans"), 11)}};
    // A GNOME desktop's own font, where it is installed.
    if (QFontDatabase::hasFamily(QStringLiteral("Cantarell"))) {
        fonts.push_back({"Cantarell 11", QFont(QStringLiteral("Cantarell"), 11)});
    }
    for (const DesktopFont& font : fonts) {
        SCOPED_TRACE(font.name);
        QApplication::setFont(font.font);
        WriteProfile({});
        Start({});
        Window().show();
        auto* scroll = Window().findChild<QScrollArea*>(QStringLiteral("mainScroll"));
        ASSERT_NE(scroll, nullptr);
        // The content as large as a window of any size lays it out, beyond what this screen holds.
        scroll->setWidgetResizable(false);
        for (const int width : {0, 1000, 1364, 1600, 1920}) {
            // The receiver page, the sender parameters page, the sender statistics and both
            // scenario pages.
            EXPECT_EQ(ExpectLabelsWholeOnEveryPage(width), 5) << width;
        }
        Stop();
    }
}

} // namespace
} // namespace ondara::mwtest
