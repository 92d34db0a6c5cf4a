// Number fields under the middle button on a display with a window manager: X pastes the primary
// selection as the button comes up, and the field's filter meets it as it meets typed text.

#include "common/widgets/my_edit.h"
#include "main_program/controls/numeric_input.h"
#include "main_program/controls/visual_style.h"
#include "tests/support/window_table.h"
#include "tests/x11/x11_session.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ondara {
namespace {

// Counts the middle button's releases over a widget, with which the paste comes.
class MiddleReleases final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(NumberFieldsOnDisplay, TheMiddleButtonsSelectionGoesThroughTheFilter) {
    test::OnLaptopScreen(
        QSize(1024, 600), [] { UseProgramStyle(); },
        [](const test::XvfbDisplay& display) {
            QDialog dialog;
            auto* layout = new QVBoxLayout(&dialog);
            auto* port = new CMyEdit(&dialog);
            EditOptions& o = port->options();
            o.keyFilter = o.charFilter = o.integerMode = 1;
            port->ApplyOptions();
            auto* input = new CInput(&dialog);
            input->SetRealRange(0.0, 10.0, true);
            layout->addWidget(port);
            layout->addWidget(input);
            dialog.resize(300, 100);
            dialog.show();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !test::FrameOf(display, dialog.winId()).isEmpty(); }, 20000));
            // The refused selection first, then one that goes in: had the first gone in, it would
            // stand before the second.
            struct Case {
                QLineEdit* field;
                const char* start;
                const char* refused;
                const char* taken;
                const char* after;
            };
            const Case cases[] = {{port, "2009", "a", "1", "20091"}, {input, "3.5", ".7", "77", "3.577"}};
            MiddleReleases releases;
            port->installEventFilter(&releases);
            input->installEventFilter(&releases);
            for (const Case& c : cases) {
                c.field->setText(QString::fromUtf8(c.start));
                // Right of its text: the paste goes at the end.
                const QPoint at =
                    c.field->mapTo(&dialog, QPoint(c.field->width() - 6, c.field->height() / 2));
                for (const char* selection : {c.refused, c.taken}) {
                    QApplication::clipboard()->setText(QString::fromUtf8(selection), QClipboard::Selection);
                    ASSERT_TRUE(QTest::qWaitFor([&] {
                        return QApplication::clipboard()->text(QClipboard::Selection) ==
                               QString::fromUtf8(selection);
                    }));
                    const int before = releases.count;
                    ASSERT_TRUE(display.MiddleClick(dialog.winId(), at));
                    // The field has had the click before the selection changes.
                    ASSERT_TRUE(QTest::qWaitFor([&] { return releases.count > before; }, 20000));
                }
                EXPECT_EQ(c.field->text().toStdString(), c.after);
            }
        });
}

} // namespace
} // namespace ondara
