#pragma once

// A box said during the main program's start-up, as the user sees it: after the main window, in
// front of it and its own, before Getting Started's question.

#include "tests/x11/display_program.h"
#include "tests/x11/x11_session.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ondara::test {

struct StartUpBox {
    WindowId main = 0;
    WindowId box = 0;
};

// The main window and the box that follows it with `text`, transient for the main window and
// above it; nullopt (with the failure recorded) when either is missing.
inline std::optional<StartUpBox> ExpectStartUpBox(XvfbDisplay& display, const QString& text) {
    using namespace std::chrono_literals;
    const std::optional<WindowId> main = display.WaitFor(kMainTitle, {}, 120s);
    EXPECT_TRUE(main.has_value()) << "no main window";
    if (!main) {
        return std::nullopt;
    }
    const std::optional<WindowId> box = display.WaitNewWindow({*main});
    EXPECT_TRUE(box.has_value()) << "nothing said";
    if (!box) {
        return std::nullopt;
    }
    EXPECT_TRUE(display.WaitForText(*box, text, DefaultProgramFont(), QRectF(0, 0, 1, 1), 60s).has_value())
        << "not the box, or not before the question: " << text.toStdString();
    const std::string transient = display.Run({"xprop", "-id", std::to_string(*box), "WM_TRANSIENT_FOR"}).out;
    const std::size_t hash = transient.find('#');
    EXPECT_EQ(hash == std::string::npos ? 0 : std::strtoul(transient.c_str() + hash + 1, nullptr, 16), *main)
        << transient;
    const std::vector<WindowId> stack = display.StackingOrder();
    const auto at = [&](WindowId id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    EXPECT_GT(at(*box), at(*main)) << "the box lies beneath the main window";
    return StartUpBox{*main, *box};
}

// Once the box is answered, Getting Started's question comes, and nothing else is open.
inline void ExpectQuestionAfter(XvfbDisplay& display, const StartUpBox& shown) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(display.Keys(shown.box, {"Return"}));
    ASSERT_TRUE(display.WaitUnmapped(shown.box));
    const std::optional<WindowId> question = display.WaitFor(kQuestionTitle, {}, 120s);
    ASSERT_TRUE(question.has_value()) << "no Getting Started question after the box";
    EXPECT_EQ(display.TitledWindows(), (std::set<WindowId>{shown.main, *question}));
}

} // namespace ondara::test
