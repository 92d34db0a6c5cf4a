// A dialog whose content scrolls keeps its row of buttons below the scroll area: whole inside the
// window at the size it opens at and at its smallest, with the controls' tab order and the default
// button it had.

#include "common/widgets/window_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace ondara {
namespace {

// A dialog of `fields` fields and a row of three buttons below them, as the programs' dialogs
// are built.
struct FieldsDialog {
    explicit FieldsDialog(int fields) {
        auto* layout = new QVBoxLayout(&dialog);
        for (int n = 0; n < fields; ++n) {
            auto* field = new QLineEdit(&dialog);
            field->setObjectName(QStringLiteral("field%1").arg(n));
            layout->addWidget(field);
        }
        row = new QHBoxLayout;
        row->addStretch();
        for (const char* caption : {"OK", "Cancel", "Help"}) {
            auto* button = new QPushButton(QString::fromLatin1(caption), &dialog);
            button->setAutoDefault(false);
            buttons.push_back(button);
            row->addWidget(button);
        }
        buttons.front()->setDefault(true);
        QObject::connect(buttons.front(), &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(buttons[1], &QPushButton::clicked, &dialog, &QDialog::reject);
        layout->addLayout(row);
    }

    QDialog dialog;
    QHBoxLayout* row = nullptr;
    std::vector<QPushButton*> buttons;
};

// The controls the Tab key goes through, in turn, from the window on.
std::vector<QWidget*> TabStops(QWidget& window) {
    std::vector<QWidget*> stops;
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && qobject_cast<QScrollArea*>(w) == nullptr) {
            stops.push_back(w);
        }
    }
    return stops;
}

void ExpectButtonsWhole(const FieldsDialog& d, const QScrollArea& scroll, const char* when) {
    const QRect viewport(scroll.viewport()->mapTo(&d.dialog, QPoint(0, 0)), scroll.viewport()->size());
    for (QPushButton* button : d.buttons) {
        const QRect at(button->mapTo(&d.dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(d.dialog.rect().contains(at))
            << button->text().toStdString() << " " << when << " lies at " << at.x() << "," << at.y() << " "
            << at.width() << "x" << at.height() << " in a window of " << d.dialog.width() << "x"
            << d.dialog.height();
        EXPECT_FALSE(scroll.isAncestorOf(button))
            << button->text().toStdString() << " scrolls with the content";
        EXPECT_GT(at.top(), viewport.bottom()) << button->text().toStdString() << " " << when;
    }
}

TEST(ScrollingWindow, ItsButtonRowStaysWholeBelowTheContentWithItsTabOrderAndDefaultButton) {
    struct Case {
        const char* name;
        int fields;
        QSize own; // the size it gives itself, button row included; none when invalid
        bool higherThanTheScreen;
    };
    const Case cases[] = {
        {"a few fields", 3, {}, false},
        {"a few fields in a size of its own", 3, {500, 320}, false},
        {"more fields than the screen holds", 60, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldsDialog d(c.fields);
        if (c.own.isValid()) {
            d.dialog.resize(c.own);
        }
        const std::vector<QWidget*> order = TabStops(d.dialog);
        PutContentInScrollArea(d.dialog, d.row);
        auto* scroll = d.dialog.findChild<QScrollArea*>(QStringLiteral("windowScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(TabStops(d.dialog), order);

        d.dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.dialog));
        QApplication::processEvents();
        const QSize room = ScreenRoom(d.dialog);
        EXPECT_EQ(d.dialog.size().boundedTo(room), d.dialog.size());
        // All of its content shows where the screen has the room.
        const QSize whole = AroundScrollingContent(d.dialog, scroll->widget()->sizeHint());
        if (c.higherThanTheScreen) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(d.dialog.size(), c.own.isValid() ? c.own : whole);
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        }
        ExpectButtonsWhole(d, *scroll, "as it opens");

        // Its smallest size holds the row too.
        d.dialog.resize(1, 1);
        QApplication::processEvents();
        ExpectButtonsWhole(d, *scroll, "at its smallest size");
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        ExpectButtonsWhole(d, *scroll, "scrolled to the end");

        // Return in a field still goes to the default button.
        d.dialog.findChild<QLineEdit*>(QStringLiteral("field0"))->setFocus();
        QTest::keyClick(d.dialog.findChild<QLineEdit*>(QStringLiteral("field0")), Qt::Key_Return);
        EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(d.dialog.isVisible());
    }
}

} // namespace
} // namespace ondara
