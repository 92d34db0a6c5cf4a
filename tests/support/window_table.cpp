#include "tests/support/window_table.h"

#include "common/widgets/file_dialog_size.h"
#include "common/widgets/message_box_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/whole_texts.h"
#include "tests/x11/x11_session.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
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

// Turns the wheel over the scroll bar that brings the button nearer, as a user does, until the
// whole button shows on the screen (`shown`: the window's part on it, in the window's
// coordinates): the turns it took, or nullopt when it never does.
std::optional<int> ScrollTo(const XvfbDisplay& display, WindowId id, QWidget& window, QAbstractButton& button,
                            const QRect& shown) {
    for (int turn = 0; turn < 40; ++turn) {
        const QRect whole = WholeRect(button, window);
        if ((VisiblePart(button, window) & shown) == whole) {
            return turn;
        }
        QScrollArea* area = ScrollAreaAround(button);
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
        QTest::qWaitFor([&] { return bar->value() != before; }, 2000);
    }
    return std::nullopt;
}

} // namespace

void SaveDrawn(const XvfbDisplay& display, WindowId id, const std::string& path) {
    QImage screen;
    QImage before;
    QTest::qWaitFor(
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
        5000);
    screen.save(QString::fromStdString(path));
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
    // The fit follows the frame once it is known.
    QTest::qWaitFor(
        [&] {
            frame = FrameOf(display, id);
            return screen.contains(frame);
        },
        2000);
    SaveDrawn(display, id, pictures + "/" + row.name + ".png");
    EXPECT_TRUE(screen.contains(frame)) << row.name << "'s frame " << Describe(frame) << " is not inside the "
                                        << screen.width() << "x" << screen.height() << " screen";
    for (const std::string& cut : CutTexts(window)) {
        ADD_FAILURE() << row.name << ": " << cut;
    }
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

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Visit> void EachSource(const std::vector<std::string>& folders, Visit visit) {
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
                visit(entry.path(), Slurp(entry.path()));
            }
        }
    }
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

constexpr const char* kStandardDialogs = "QMessageBox|QFileDialog|QProgressDialog|QInputDialog|QColorDialog|"
                                         "QFontDialog|QErrorMessage|QWizard|QPrintDialog";

std::vector<WindowRow> CommonWindows() {
    return {
        {"message_box", "QMessageBox", Open<MessageBoxSetup>},
        {"file_dialog", "QFileDialog", Open<FileDialogSetup>},
    };
}

std::set<std::string> WindowClassesIn(const std::vector<std::string>& folders) {
    static const std::regex derived(
        std::string(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:QDialog|QMainWindow|)") +
        kStandardDialogs + R"()\b)");
    static const std::regex ownWindow(
        R"((\w+)::\1\s*\([^)]*\)\s*:\s*QWidget\s*\([^)]*Qt::(?:Window|Dialog)\b)");
    std::set<std::string> classes;
    EachSource(folders, [&](const std::filesystem::path&, const std::string& text) {
        for (const std::regex* pattern : {&derived, &ownWindow}) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern);
                 it != std::sregex_iterator(); ++it) {
                classes.insert((*it)[1].str());
            }
        }
    });
    return classes;
}

// The files that construct a standard dialog themselves, with the class constructed.
std::set<std::pair<std::string, std::string>> StandardDialogsMadeIn(const std::vector<std::string>& folders) {
    // "QFileDialog dialog(", "new QMessageBox(", "QMessageBox::warning(", "QInputDialog::getText(".
    static const std::regex made(
        std::string(R"(\b()") + kStandardDialogs +
        R"()\b(?:\s+\w+\s*[({]|\s*\(|::(?:information|warning|critical|question|about|get\w+)\s*\())");
    std::set<std::pair<std::string, std::string>> found;
    EachSource(folders, [&](const std::filesystem::path& path, const std::string& text) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), made); it != std::sregex_iterator();
             ++it) {
            found.insert({path.string(), (*it)[1].str()});
        }
    });
    return found;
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
    XvfbDisplay display(DisplaySetup{screen.width(), screen.height(), true});
    if (display.Name().empty()) {
        GTEST_SKIP() << display.Error();
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.Name().c_str(), 1);
    int argc = 1;
    char name[] = "window_table";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    prepare();
    body(display);
}

void ExpectEveryWindowClassIn(const std::vector<WindowRow>& rows,
                              const std::set<std::string>& checkedElsewhere, const std::string& sourceDir,
                              const std::vector<std::string>& folders) {
    std::set<std::string> known = checkedElsewhere;
    for (const std::vector<WindowRow>& table : {rows, CommonWindows()}) {
        for (const WindowRow& row : table) {
            known.insert(row.className);
        }
    }
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        paths.push_back(sourceDir + "/" + folder);
    }
    for (const std::string& name : WindowClassesIn(paths)) {
        EXPECT_EQ(known.count(name), 1u) << name << " is missing from the table";
    }
    for (const auto& [file, dialog] : StandardDialogsMadeIn(paths)) {
        if (dialog == "QFileDialog") {
            EXPECT_NE(ReadFile(file).find("SizeFileDialog("), std::string::npos)
                << file << " makes a file dialog without SizeFileDialog";
        } else {
            EXPECT_EQ(file, sourceDir + "/common/widgets/message_box_prompt.cpp")
                << file << " makes a " << dialog << " the table does not open";
        }
    }
}

} // namespace ondara::test
