/*
 * Builds the frame over a temporary folder and gives tests the means to act on it and wait for it.
 * The frame receives fakes for its dialogs, which hand back scripted answers and record what they
 * were asked, so no test has to work a real one. A test writes scenario files from records, opens
 * them through the frame, sends keys and clicks, and lets PumpUntil run the event loop until the
 * outcome shows. The colour helpers read back what was drawn.
 */
#pragma once

// The tool's real frame on the offscreen platform, with scripted boxes, file dialogs, command
// editor and Shift Date/Time dialog, and the helpers its tests drive it with.

#include "automation/editor/command_editor.h"
#include "automation/editor/editor_dialogs.h"
#include "automation/editor/main_frame.h"
#include "automation/engine/local_commands.h"
#include "automation/engine/scenario_file.h"
#include "automation/engine/tool_application.h"
#include "tests/automation_editor_rules/editor_fakes.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace ondara::test {

// Answers the Insert/Modify Command dialog with scripted records.
class FakeCommandEditor final : public CommandEditor {
public:
    // Each call takes one answer from the front of the queue. An empty queue and a queued nullopt
    // look the same to the caller: no record comes back.
    std::optional<CommandRecord> Edit(QWidget*, const CommandEditRequest& request) override {
        requests.push_back(request);
        // The request holds a pointer to its anchor, which must not be null here. The record is
        // copied so that a test can still read it as it was at the time of the call.
        anchors.push_back(*request.anchor);
        if (results.empty()) {
            return std::nullopt;
        }
        std::optional<CommandRecord> result = results.front();
        results.pop_front();
        return result;
    }
    std::vector<CommandEditRequest> requests;
    std::vector<CommandRecord> anchors;
    std::deque<std::optional<CommandRecord>> results;
};

// Answers Shift Date/Time: the first wait until a date moves on a year and is marked; the
// answer is `shift`.
class FakeShiftDateTime final : public ShiftDateTimeOpener {
public:
    bool Run(QWidget*, const std::vector<CommandRecord*>& lines, const std::function<void(int)>& mark) override {
        seen = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i]->message.params.wait.kind == kWaitDateTime) {
                mark(static_cast<int>(i));
                lines[i]->message.params.wait.year += 1;
                break;
            }
        }
        return shift;
    }
    std::size_t seen = 0;
    bool shift = true;
};

// Must run on the GUI thread, whose events it handles. The condition is tested first, so one that
// already holds returns true without running any event. The time limit is looked at between
// rounds, so a handler that blocks can make the wait longer.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning and gives other threads time to work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string FileBytes(const std::vector<CommandRecord>& sender,
                             const std::vector<CommandRecord>& receiver,
                             const AutoSaveSettings& settings = {}) {
    // The builder takes pointers, which stay valid because the two source vectors aren't touched
    // before it returns.
    std::vector<const CommandRecord*> s;
    std::vector<const CommandRecord*> r;
    for (const CommandRecord& record : sender) {
        s.push_back(&record);
    }
    for (const CommandRecord& record : receiver) {
        r.push_back(&record);
    }
    std::string bytes;
    // A failed build is recorded against the running test, but the function still returns whatever
    // bytes there are.
    EXPECT_TRUE(BuildScenarioFile(settings, s, r, bytes));
    return bytes;
}

// The gallery keeps one picture per window for review.
inline void KeepPicture(QWidget& widget, const char* name) {
    const QString dir = QStringLiteral(ONDARA_GALLERY_DIR);
    QDir().mkpath(dir);
    widget.grab().toImage().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

class FrameTest : public testing::Test {
protected:
    // The settings are loaded before the frame is built on the application. The wait for an active
    // window matters to Key, which sends to the widget that has the focus.
    void SetUp() override {
        profile =
            std::make_unique<platform::SettingsStore>(folder.file("Automaton.ini"), folder.file("m.ini"));
        app = std::make_unique<ToolApplication>();
        app->LoadSettings();
        frame = std::make_unique<MainFrame>(*app, editor, shiftDialog, &files, profile.get());
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void TearDown() override {
        // The frame goes first because it was built on a reference to the application.
        frame.reset();
        app.reset();
    }

    std::string WriteScenario(const std::string& name, const std::vector<CommandRecord>& sender,
                              const std::vector<CommandRecord>& receiver,
                              const AutoSaveSettings& settings = {}) {
        const std::string path = folder.file(name);
        WriteFile(path, FileBytes(sender, receiver, settings));
        return path;
    }

    PartWindow* Window(const Scenario* scenario, bool sender) {
        // The window is looked up anew by the scenario's id, so the scenario must still exist.
        return frame->PartWindowOf(scenario->id, sender);
    }
    ScenarioListBox* List(const Scenario* scenario, bool sender) {
        return Window(scenario, sender)->View()->List();
    }

    // A click on line `line` of a list, with the modifiers given.
    static void ClickLine(ScenarioListBox* list, int line, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                          Qt::MouseButton button = Qt::LeftButton) {
        // Lines count from 0. The click lands 60 pixels right of the line's left edge, at half its
        // height, in the viewport's coordinates.
        const QRect rect = list->visualRect(list->model()->index(line, 0));
        QTest::mouseClick(list->viewport(), button, modifiers, QPoint(rect.left() + 60, rect.center().y()));
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the widget with the focus, as a typed one would; the frame takes it when
        // nothing has the focus.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : frame.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // Members are destroyed in reverse order, so the folder outlives everything that may still use
    // its files, and the fakes outlive the frame that refers to them.
    TempDir folder;
    RecordingPrompt prompt{RecordingPrompt::Otherwise::First};
    ScriptedFiles files;
    FakeCommandEditor editor;
    FakeShiftDateTime shiftDialog;
    std::unique_ptr<platform::SettingsStore> profile;
    std::unique_ptr<ToolApplication> app;
    std::unique_ptr<MainFrame> frame;
};

// The darkest pixel of an area, which for antialiased text is the text's own colour.
inline QColor DarkestIn(const QImage& image, const QRect& area) {
    QColor darkest(255, 255, 255);
    // One more than the sum of white, 765, so the first pixel looked at is always taken.
    int best = 3 * 255 + 1;
    // The area is cut to the image, and QRect's bottom and right are inclusive, hence <=. An area
    // from -3 to 10 on an image 8 pixels high scans rows 0 to 7; with no overlap the result is
    // white.
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int sum = c.red() + c.green() + c.blue();
            if (sum < best) {
                best = sum;
                darkest = c;
            }
        }
    }
    return darkest;
}

// Each channel is compared by itself, limit included. With 48, (0, 0, 128) is near (40, 0, 100),
// whose differences are 40, 0 and 28, but not near (100, 100, 100), where red is 100 apart.
inline bool Near(const QColor& a, const QColor& b, int tolerance = 48) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace ondara::test
