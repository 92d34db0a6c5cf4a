// The platform the programs ask Qt for: xcb wherever there is an X display (Xwayland in a Wayland
// session included), Wayland natively without one, offscreen without any; the user's own choice
// kept.

#include "common/qt_platform.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Maybe = std::optional<std::string>;

// The environment holds DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and whether Qt's arguments
// already name a platform. A `chosen` of nullopt means that nothing is to be added.
struct PlatformCase {
    const char* name;
    PlatformEnvironment environment;
    Maybe chosen;
};

TEST(QtPlatform, ChoiceFollowsTheDisplaysAndKeepsTheUsers) {
    // An empty variable counts as an unset one: DISPLAY "" beside wayland-0 gives wayland, and an
    // empty QT_QPA_PLATFORM is no choice of the user's. Where the user did choose, the displays do
    // not matter: vnc without any display still gives nullopt.
    const std::vector<PlatformCase> cases = {
        {"X11 session", {":0", {}, {}, false}, "xcb"},
        {"Wayland session with Xwayland", {":1", "wayland-0", {}, false}, "xcb"},
        {"Wayland session with Xwayland, empty QT_QPA_PLATFORM", {":1", "wayland-0", "", false}, "xcb"},
        {"Wayland session without Xwayland", {{}, "wayland-0", {}, false}, "wayland"},
        {"empty DISPLAY beside Wayland", {"", "wayland-0", {}, false}, "wayland"},
        {"no display", {{}, {}, {}, false}, "offscreen"},
        {"empty displays", {"", "", "", false}, "offscreen"},
        {"user's wayland beside Xwayland", {":1", "wayland-0", "wayland", false}, std::nullopt},
        {"user's xcb", {":0", {}, "xcb", false}, std::nullopt},
        {"user's offscreen with a display", {":0", {}, "offscreen", false}, std::nullopt},
        {"user's platform without a display", {{}, {}, "vnc", false}, std::nullopt},
        {"-platform among Qt's arguments", {":1", "wayland-0", {}, true}, std::nullopt},
        {"-platform without a display", {{}, {}, {}, true}, std::nullopt},
    };
    for (const PlatformCase& c : cases) {
        EXPECT_EQ(ChoosePlatform(c.environment), c.chosen) << c.name;
    }
}

TEST(QtPlatform, PlatformArgumentsAreQtsOnly) {
    // The option counts with one dash or two.
    EXPECT_TRUE(NamesPlatform({"prog", "-platform", "wayland"}));
    EXPECT_TRUE(NamesPlatform({"prog", "--platform", "xcb"}));
    // The program's name is no argument, and a value alone names nothing.
    EXPECT_FALSE(NamesPlatform({"-platform"}));
    EXPECT_FALSE(NamesPlatform({"prog", "wayland"}));
    EXPECT_FALSE(NamesPlatform({}));
}

// Builds QtArguments from `given` under the stated environment, where nullopt leaves a variable
// unset, and returns the arguments Qt would get. The three ScopedEnv objects last until the
// return, so the session the tests run in cannot sway the result.
std::vector<std::string> ArgumentsUnder(Maybe display, Maybe wayland, Maybe qpa,
                                        std::vector<std::string> given) {
    const test::ScopedEnv d("DISPLAY", std::move(display));
    const test::ScopedEnv w("WAYLAND_DISPLAY", std::move(wayland));
    const test::ScopedEnv q("QT_QPA_PLATFORM", std::move(qpa));
    std::vector<char*> argv;
    // The pointers lead into the strings of `given`, which must not be resized or changed while
    // argv is in use.
    for (std::string& a : given) {
        argv.push_back(a.data());
    }
    // Ends the array as main's argv ends. The count passed next leaves this entry out: one
    // argument gives a count of 1 and two pointers.
    argv.push_back(nullptr);
    QtArguments arguments(static_cast<int>(given.size()), argv.data());
    // Copied into strings, so the result does not depend on `arguments`, which ends with this
    // function.
    std::vector<std::string> seen(arguments.Values(), arguments.Values() + arguments.Count());
    EXPECT_EQ(arguments.Values()[arguments.Count()], nullptr);
    return seen;
}

TEST(QtPlatform, ChoiceGoesToQtsArgumentsAndNotToTheEnvironment) {
    using Args = std::vector<std::string>;
    // With both displays set X wins, and the option and its value follow the program's name as two
    // separate arguments.
    EXPECT_EQ(ArgumentsUnder(":1", "wayland-0", {}, {"OndaraV2"}), (Args{"OndaraV2", "-platform", "xcb"}));
    EXPECT_EQ(ArgumentsUnder({}, {}, {}, {"Automation"}), (Args{"Automation", "-platform", "offscreen"}));
    // The user's wayland is already in the environment for Qt to read, so nothing is appended.
    EXPECT_EQ(ArgumentsUnder(":1", "wayland-0", "wayland", {"OndaraV2"}), (Args{"OndaraV2"}));
    EXPECT_EQ(ArgumentsUnder(":1", {}, {}, {"OndaraV2", "-platform", "vnc"}),
              (Args{"OndaraV2", "-platform", "vnc"}));
    // Without even a program name Qt still skips the first.
    EXPECT_EQ(ArgumentsUnder(":1", {}, {}, {}), (Args{"", "-platform", "xcb"}));
    // What the program starts sees the user's environment.
    const test::ScopedEnv d("DISPLAY", ":1");
    // Cleared first, so a value found below could only have been set while `arguments` was built.
    const test::ScopedEnv q("QT_QPA_PLATFORM", std::nullopt);
    char name[] = "OndaraV2";
    char* argv[] = {name, nullptr};
    QtArguments arguments(1, argv);
    // Checked while `arguments` still lives, and under a DISPLAY that does lead to a choice, xcb.
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
}

} // namespace
} // namespace ondara
