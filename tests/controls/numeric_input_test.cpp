#include "main_program/controls/numeric_input.h"
#include "tests/controls/insertion_ways.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

namespace ondara {
namespace {

TEST(NumericInputField, KeysThroughTheFilter) {
    struct Case {
        const char* name;
        bool real;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"real keeps one point", true, "3.1.4", "3.14"},
        {"integer drops the point", false, "3.14", "314"},
        {"letters and minus dropped", true, "-a1b", "1"},
    };
    for (const Case& c : cases) {
        CInput input;
        if (c.real) {
            input.SetRealRange(0.0, 10.0, false);
        } else {
            input.SetIntegerRange(0, 1000, false);
        }
        QTest::keyClicks(&input, c.typed);
        EXPECT_EQ(input.text().toStdString(), c.expected) << c.name;
    }
}

TEST(NumericInputField, PointComesBackAfterDeletionAndTheClipboardGoesThroughTheFilter) {
    CInput input;
    input.SetRealRange(0.0, 10.0, true);
    QTest::keyClicks(&input, "3.1");
    QTest::keyClick(&input, Qt::Key_Backspace);
    QTest::keyClick(&input, Qt::Key_Backspace);
    QTest::keyClicks(&input, ".5");
    EXPECT_EQ(input.text(), QStringLiteral("3.5"));
    EXPECT_TRUE(input.IsValid());

    // A paste that would bring a second point is refused whole; one of digits goes in.
    QApplication::clipboard()->setText(QStringLiteral("7.7"));
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&input, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(input.text(), QStringLiteral("3.5"));
    QApplication::clipboard()->setText(QStringLiteral("77"));
    QTest::keyClick(&input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input.text(), QStringLiteral("3.577"));
    // Ctrl+A selects all: the next key replaces the value; Ctrl+X and Ctrl+C reach the clipboard.
    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&input, "2");
    EXPECT_EQ(input.text(), QStringLiteral("2"));
    QTest::keyClick(&input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&input, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(input.text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2"));
}

// Text brought by the mouse, a menu, a drop or an input method meets the filter typed text does.
TEST(NumericInputField, EveryWayTextComesInGoesThroughTheFilter) {
    struct Case {
        const char* brought;
        const char* expected; // after it came into "3.5"
    };
    const Case cases[] = {{"a", "3.5"}, {"7a", "3.5"}, {".7", "3.5"}, {"77", "3.577"}};
    for (const test::InsertionWay& way : test::kInsertionWays) {
        for (const Case& c : cases) {
            CInput input;
            input.SetRealRange(0.0, 10.0, true);
            // Made to take drops, to show the filter covers them.
            input.setAcceptDrops(true);
            input.resize(120, 24);
            input.show();
            input.setText(QStringLiteral("3.5"));
            input.end(false);
            way.bring(input, QString::fromUtf8(c.brought));
            EXPECT_EQ(input.text().toStdString(), c.expected) << way.name << " " << c.brought;
        }
    }
}

TEST(NumericInputField, RealModeOffKeepsTheRealBounds) {
    CInput input;
    input.SetRealRange(0.5, 1.5, false);
    input.SetRealMode(false);
    EXPECT_DOUBLE_EQ(input.Range().inputMaxReal, 1.5);
    QTest::keyClicks(&input, "1.2");
    EXPECT_EQ(input.text(), QStringLiteral("12"));
}

} // namespace
} // namespace ondara
