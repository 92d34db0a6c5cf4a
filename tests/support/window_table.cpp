#include "tests/support/window_table.h"

#include "common/widgets/file_dialog_size.h"
#include "common/widgets/message_box_prompt.h"
#include "common/widgets/window_fit.h"
#include "common/widgets/window_fit_rules.h"
#include "common/widgets/window_modality.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_texts.h"
#include "tests/x11/x11_session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace ondara::test {

QRect FrameOf(const XvfbDisplay& display, WindowId id) {
    const QMargins frame = display.FrameExtents(id);
    const QRect client = display.ClientGeometry(id);
    return frame.isNull() || client.isEmpty() ? QRect() : client.marginsAdded(frame);
}

namespace {

constexpr int kWaitMs = 10000;

std::string Describe(const QRect& r) {
    std::ostringstream out;
    out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
    return out.str();
}

// The part of the widget that shows in its window, in the window's coordinates: what its parents
// (a scroll area's viewport among them) leave of it.
QRect VisiblePart(const QWidget& widget, const QWidget& window) {
    QRect part = widget.rect();
    const QWidget* w = &widget;
    while (w != &window && w->parentWidget() != nullptr) {
        part.translate(w->pos());
        w = w->parentWidget();
        part &= w->rect();
    }
    return part;
}

QRect WholeRect(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

QAbstractButton* ButtonCaptioned(QWidget& window, const std::string& caption) {
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window) &&
            button->text().remove(QLatin1Char('&')).toStdString() == caption) {
            // The lowest of several.
            if (found == nullptr ||
                WholeRect(*button, window).bottom() > WholeRect(*found, window).bottom()) {
                found = button;
            }
        }
    }
    return found;
}

QScrollArea* ScrollAreaAround(QWidget& widget) {
    for (QWidget* w = widget.parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            return area;
        }
    }
    return nullptr;
}

// Turns the wheel over the scroll bar that brings the control nearer, as a user does, until the
// whole control shows on the screen (`shown`: the window's part on it, in the window's
// coordinates): the turns it took, or nullopt when it never does.
std::optional<int> ScrollTo(const XvfbDisplay& display, WindowId id, QWidget& window, QWidget& control,
                            const QRect& shown) {
    for (int turn = 0; turn < 40; ++turn) {
        const QRect whole = WholeRect(control, window);
        if ((VisiblePart(control, window) & shown) == whole) {
            return turn;
        }
        QScrollArea* area = ScrollAreaAround(control);
        if (area == nullptr) {
            return std::nullopt;
        }
        const QRect view = WholeRect(*area->viewport(), window);
        const bool vertical = whole.bottom() > view.bottom() || whole.top() < view.top();
        QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (!bar->isVisible()) {
            return std::nullopt;
        }
        const bool down = vertical ? whole.bottom() > view.bottom() : whole.right() > view.right();
        const int before = bar->value();
        if (!display.Wheel(id, WholeRect(*bar, window).center(), 2, down)) {
            return std::nullopt;
        }
        static_cast<void>(
            QTest::qWaitFor([&] { return bar->value() != before; }, 2000)); // the loop looks again
    }
    return std::nullopt;
}

// The buttons in a row with the one that closes the window: beside it, on the same line.
std::vector<QAbstractButton*> ButtonRow(QWidget& window, QAbstractButton& closing) {
    std::vector<QAbstractButton*> row;
    const QRect line = WholeRect(closing, window);
    for (QAbstractButton* button :
         closing.parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        const QRect at = WholeRect(*button, window);
        if (button->isVisibleTo(&window) && at.top() <= line.bottom() && at.bottom() >= line.top()) {
            row.push_back(button);
        }
    }
    return row;
}

// The first and the last control or text of a scrolling window's content (the shown widgets that
// hold no other), in reading order: those the user scrolls to at either end.
std::pair<QWidget*, QWidget*> EndsOfContent(QWidget& window, QScrollArea& area) {
    QWidget* first = nullptr;
    QWidget* last = nullptr;
    const auto before = [&window](QWidget* a, QWidget* b) {
        const QRect ra = WholeRect(*a, window);
        const QRect rb = WholeRect(*b, window);
        return ra.bottom() != rb.bottom() ? ra.bottom() < rb.bottom() : ra.right() < rb.right();
    };
    for (QWidget* control : area.widget()->findChildren<QWidget*>()) {
        const auto holdsShown = [&window](const QWidget* w) {
            const QList<QWidget*> children = w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            return std::any_of(children.begin(), children.end(),
                               [&window](const QWidget* child) { return child->isVisibleTo(&window); });
        };
        if (!control->isVisibleTo(&window) || holdsShown(control) || ScrollAreaAround(*control) != &area) {
            continue;
        }
        if (first == nullptr || before(control, first)) {
            first = control;
        }
        if (last == nullptr || before(last, control)) {
            last = control;
        }
    }
    return {first, last};
}

// The row of buttons at the window's bottom shows whole on the screen without any scrolling, and
// stays so while the content scrolls to its last control and back to its first.
void ExpectButtonRowInView(const XvfbDisplay& display, WindowId id, QWidget& window, const WindowRow& row,
                           const QRect& screen, const std::string& when) {
    QAbstractButton* closing = ButtonCaptioned(window, row.closeButton);
    ASSERT_NE(closing, nullptr) << "no \"" << row.closeButton << "\" button";
    const QRect client = display.ClientGeometry(id);
    const QRect shown = (client & screen).translated(-client.topLeft());
    const std::vector<QAbstractButton*> buttons = ButtonRow(window, *closing);
    const auto expectWhole = [&](const std::string& after) {
        for (QAbstractButton* button : buttons) {
            const QRect whole = WholeRect(*button, window);
            EXPECT_EQ(VisiblePart(*button, window) & shown, whole)
                << row.name << " " << when << after << ": only "
                << Describe(VisiblePart(*button, window) & shown) << " of \"" << button->text().toStdString()
                << "\" at " << Describe(whole) << " shows in the window of " << Describe(client);
        }
    };
    expectWhole("");
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("windowScroll"), Qt::FindDirectChildrenOnly);
    if (area == nullptr) {
        return;
    }
    // A bar along the bottom cuts the content's side: only where the screen has no wider room.
    if (area->horizontalScrollBar()->isVisible()) {
        EXPECT_EQ(window.width(), ScreenRoom(window).width())
            << row.name << " " << when << " scrolls sideways at " << window.width()
            << " wide, below the room's " << ScreenRoom(window).width() << ": its content "
            << area->widget()->width() << " wide in a view of " << area->viewport()->width();
    }
    const auto [first, last] = EndsOfContent(window, *area);
    ASSERT_NE(last, nullptr) << row.name << " has no control in its content";
    for (QWidget* end : {last, first}) {
        const std::string name =
            end->metaObject()->className() + std::string(" ") + end->objectName().toStdString();
        EXPECT_TRUE(ScrollTo(display, id, window, *end, shown).has_value())
            << row.name << " " << when << ": its content does not scroll to its control " << name << " at "
            << Describe(WholeRect(*end, window));
        expectWhole(", its content scrolled to " + name);
    }
}

} // namespace

void SaveDrawn(const XvfbDisplay& display, WindowId id, const std::string& path) {
    QImage screen;
    QImage before;
    // A picture still changing after the wait is saved as it is.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            before = screen;
            screen = display.CaptureScreen();
            const QRect client = display.ClientGeometry(id) & screen.rect();
            bool drawn = false;
            for (int y = client.top(); y <= client.bottom() && !drawn; y += 7) {
                for (int x = client.left(); x <= client.right() && !drawn; x += 7) {
                    drawn = qGray(screen.pixel(x, y)) > 40;
                }
            }
            return drawn && screen == before;
        },
        5000));
    screen.save(QString::fromStdString(path));
}

void AtSmallestSize(const XvfbDisplay& display, QWidget& window, const std::string& name,
                    const std::function<void()>& check) {
    // The size it settled at: once it has seen the frame the window manager gave it, as its
    // smallest size is taken in the room that frame leaves.
    const QMargins extents = display.FrameExtents(window.winId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QWindow* handle = window.windowHandle();
            return handle != nullptr && FrameAround(handle->frameGeometry(), handle->geometry()) == extents;
        },
        kWaitMs))
        << name << " never saw its frame";
    QApplication::processEvents();
    const QSize opened = window.size();
    // A window that opens as large as the screen's room, the frame added, is maximized by the
    // desktops' window managers (metacity: at least the work area's size both ways where it finds
    // the window no free place, a new window class here; mutter: more than 80% of the work area;
    // kwin: each way it is as large), and a maximized window keeps its size that way. The user
    // restores it first with a double click on its title bar (kwin maximizes a window maximized
    // one way whole at the first) and finds it inside the screen, every edge within reach.
    const WindowId id = window.winId();
    const Qt::Orientations maximized = display.Maximized(id);
    for (int doubleClick = 0; doubleClick < 2 && display.Maximized(id); ++doubleClick) {
        const Qt::Orientations before = display.Maximized(id);
        ASSERT_TRUE(display.DoubleClickTitleBar(id));
        ASSERT_TRUE(QTest::qWaitFor([&] { return display.Maximized(id) != before; }, kWaitMs))
            << name << " stayed maximized after a double click on its title bar";
    }
    if (maximized) {
        ASSERT_FALSE(display.Maximized(id)) << name << " was not restored from maximized";
        const QRect screen = window.screen()->geometry();
        QRect restored;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                restored = FrameOf(display, id);
                return screen.contains(restored);
            },
            kWaitMs))
            << name << " restored from maximized to " << Describe(restored) << ", not inside the screen";
    }
    ASSERT_TRUE(display.ResizeWindow(window.winId(), QSize(1, 1)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == window.minimumSize(); }, kWaitMs))
        << name << " is " << window.width() << "x" << window.height() << ", its smallest size "
        << window.minimumWidth() << "x" << window.minimumHeight();
    QApplication::processEvents();
    check();
    if (maximized == (Qt::Horizontal | Qt::Vertical)) {
        // Maximized again, as the user found it.
        ASSERT_TRUE(display.DoubleClickTitleBar(id));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return display.Maximized(id) && window.size() == opened; }, kWaitMs))
            << name << " did not take its maximized size " << opened.width() << "x" << opened.height()
            << " again";
        return;
    }
    // The window manager bounds a size asked for by the smallest size the window has as it asks:
    // once wider, a window whose texts wrap may be lower, which a second request gives it.
    ASSERT_TRUE(display.ResizeWindow(window.winId(), opened));
    const bool wide = QTest::qWaitFor([&] { return window.width() == opened.width(); }, kWaitMs);
    if (wide && window.size() != opened) {
        ASSERT_TRUE(display.ResizeWindow(window.winId(), opened));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == opened; }, kWaitMs))
        << name << " did not take its size " << opened.width() << "x" << opened.height() << " again";
}

namespace {

void CheckRow(const XvfbDisplay& display, const WindowRow& row, const QRect& screen,
              const std::string& pictures) {
    SCOPED_TRACE(row.name);
    OpenWindow open = row.open();
    ASSERT_NE(open.window, nullptr);
    QWidget& window = *open.window;
    window.show();
    const WindowId id = window.winId();
    // Through the one rule that fits a window to its screen.
    EXPECT_NE(window.findChild<QObject*>(QStringLiteral("screenFit"), Qt::FindDirectChildrenOnly), nullptr)
        << row.name << " is not fitted to its screen";

    QRect frame;
    const bool framed = QTest::qWaitFor(
        [&] {
            frame = FrameOf(display, id);
            return !frame.isEmpty();
        },
        kWaitMs);
    ASSERT_TRUE(framed) << row.name << " was never framed";
    // The fit follows the frame once it is known; checked below.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            frame = FrameOf(display, id);
            return screen.contains(frame);
        },
        2000));
    SaveDrawn(display, id, pictures + "/" + row.name + ".png");
    EXPECT_TRUE(screen.contains(frame)) << row.name << "'s frame " << Describe(frame) << " is not inside the "
                                        << screen.width() << "x" << screen.height() << " screen";
    for (const std::string& cut : CutTexts(window)) {
        ADD_FAILURE() << row.name << ": " << cut;
    }
    if (!row.closeButton.empty()) {
        ExpectButtonRowInView(display, id, window, row, screen, "as it opened");
    }
    AtSmallestSize(display, window, row.name, [&] {
        const bool inside = QTest::qWaitFor(
            [&] {
                frame = FrameOf(display, id);
                return screen.contains(frame);
            },
            kWaitMs);
        EXPECT_TRUE(inside) << row.name << "'s frame at its smallest size " << Describe(frame)
                            << " is not inside the screen";
        SaveDrawn(display, id, pictures + "/" + row.name + "-smallest.png");
        for (const std::string& cut : CutTexts(window)) {
            ADD_FAILURE() << row.name << " at its smallest size: " << cut;
        }
        if (!row.closeButton.empty()) {
            ExpectButtonRowInView(display, id, window, row, screen, "at its smallest size");
        }
    });
    if (row.closeButton.empty()) {
        window.close();
        return;
    }
    QAbstractButton* button = ButtonCaptioned(window, row.closeButton);
    ASSERT_NE(button, nullptr) << "no \"" << row.closeButton << "\" button";
    const QRect client = display.ClientGeometry(id);
    const QRect shown = (client & screen).translated(-client.topLeft());
    const std::optional<int> turns = ScrollTo(display, id, window, *button, shown);
    ASSERT_TRUE(turns.has_value()) << "\"" << row.closeButton << "\" cannot be scrolled to: it lies at "
                                   << Describe(WholeRect(*button, window)) << ", "
                                   << Describe(VisiblePart(*button, window) & shown)
                                   << " of it shows on the screen in the window of " << Describe(client);
    if (*turns > 0) {
        SaveDrawn(display, id, pictures + "/" + row.name + "-scrolled.png");
    }
    const QPoint at = WholeRect(*button, window).center();
    EXPECT_TRUE(display.Click(id, at));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kWaitMs))
        << "a click on \"" << row.closeButton << "\" did not close it";
    window.close();
}

struct MessageBoxSetup {
    std::unique_ptr<QMessageBox> window = MakeMessageBox(
        {"Ondara V2 Vareveze",
         "The file \"/home/user/Public/Corvane/Ondara V2/Ondara V2 Files/receiver statistics.Log\" already "
         "exists.\nDo you want to replace it? Its statistics are lost.",
         PromptIcon::Question, PromptButtons::YesNoCancel});
};

// A file dialog as the programs make them: Qt's own, sized by the one rule for file dialogs.
struct FileDialogSetup {
    FileDialogSetup() {
        window->setOption(QFileDialog::DontUseNativeDialog);
        window->setAcceptMode(QFileDialog::AcceptSave);
        SizeFileDialog(*window);
    }
    test::TempDir dir;
    std::unique_ptr<QFileDialog> window =
        std::make_unique<QFileDialog>(nullptr, QStringLiteral("Save As"), QString::fromStdString(dir.path()),
                                      QStringLiteral("Context files (*.ctx)"));
};

std::vector<WindowRow> CommonWindows() {
    return {
        {"message_box", Open<MessageBoxSetup>},
        {"file_dialog", Open<FileDialogSetup>},
    };
}

} // namespace

void CheckEveryWindow(const std::vector<WindowRow>& programRows, QSize screen,
                      const std::function<void()>& prepare, const std::string& picturesFolder) {
    std::vector<WindowRow> rows = programRows;
    for (WindowRow& row : CommonWindows()) {
        rows.push_back(std::move(row));
    }
    std::filesystem::create_directories(picturesFolder);
    OnLaptopScreen(screen, prepare, [&](const XvfbDisplay& display) {
        for (const WindowRow& row : rows) {
            CheckRow(display, row, QRect(QPoint(0, 0), screen), picturesFolder);
        }
    });
}

void OnLaptopScreen(QSize screen, const std::function<void()>& prepare,
                    const std::function<void(const XvfbDisplay&)>& body) {
    XvfbDisplay display(DisplaySetup{screen.width(), screen.height(), WindowManager::OfTheRun});
    if (display.Name().empty()) {
        GTEST_SKIP() << display.Error();
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.Name().c_str(), 1);
    int argc = 1;
    char name[] = "window_table";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const ScreenFitRule screenFit(app);
    const WindowModality modality(app);
    prepare();
    body(display);
}

} // namespace ondara::test
