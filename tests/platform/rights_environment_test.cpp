/*
 * Checks which entries of a process environment EnvironmentKeptWithRights passes on, given a list
 * of NAME=value strings and a flag for the sanitizers' options. One table holds the entries, each
 * with the verdict expected for it. The test feeds the whole table in as a single environment,
 * once per flag value, and derives the expected list from the same table, so a new variable needs
 * just one more row.
 */
#include "platform/rights_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara::platform {
namespace {

// kWithSanitizerOptions marks entries that stay when the flag is true and go when it is false; the
// other two verdicts hold for both flag values.
enum class Keep { kNever, kAlways, kWithSanitizerOptions };

TEST(RightsEnvironment, KeepsWhatTheProgramNeedsAndNoCodeOrPluginChoice) {
    struct Case {
        const char* entry;
        Keep keep;
    };
    // Near misses sit among the plain names: HOMEDIR and QT_SCALE_FACTOR_X must not pass for HOME
    // and QT_SCALE_FACTOR, a bare XDG_ or LC_ goes although XDG_CONFIG_HOME and LC_ALL stay, and
    // lower-case spellings go too. HOME= stays with its empty value, while DISPLAY without an
    // equals sign, =:0 without a name and the empty string are dropped.
    const Case cases[] = {
        {"DISPLAY=:0", Keep::kAlways},
        {"WAYLAND_DISPLAY=wayland-0", Keep::kAlways},
        {"XAUTHORITY=/home/u/.Xauthority", Keep::kAlways},
        {"HOME=/home/u", Keep::kAlways},
        {"XDG_CONFIG_HOME=/home/u/.config", Keep::kAlways},
        {"XDG_RUNTIME_DIR=/run/user/1000", Keep::kAlways},
        {"XDG_DATA_DIRS=/usr/share", Keep::kAlways},
        {"LANG=fr_FR.UTF-8", Keep::kAlways},
        {"LANGUAGE=fr:en", Keep::kAlways},
        {"LC_ALL=C", Keep::kAlways},
        {"LC_NUMERIC=de_DE.UTF-8", Keep::kAlways},
        {"TZ=Europe/Paris", Keep::kAlways},
        {"PATH=/usr/bin:/bin", Keep::kAlways},
        {"TMPDIR=/tmp/u", Keep::kAlways},
        {"QT_QPA_PLATFORM=offscreen", Keep::kAlways},
        {"QT_SCALE_FACTOR=1.5", Keep::kAlways},
        {"QT_SCREEN_SCALE_FACTORS=1;2", Keep::kAlways},
        {"QT_AUTO_SCREEN_SCALE_FACTOR=0", Keep::kAlways},
        {"QT_ENABLE_HIGHDPI_SCALING=1", Keep::kAlways},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough", Keep::kAlways},
        {"QT_FONT_DPI=120", Keep::kAlways},
        {"PKEXEC_UID=1000", Keep::kNever},
        {"USER=u", Keep::kAlways},
        {"LOGNAME=u", Keep::kAlways},
        {"SUDO_UID=1000", Keep::kNever},
        {"HOMEDIR=/tmp/x", Keep::kNever},
        {"HOME=", Keep::kAlways},
        {"ASAN_OPTIONS=detect_leaks=1", Keep::kWithSanitizerOptions},
        {"LSAN_OPTIONS=suppressions=/s/lsan.supp", Keep::kWithSanitizerOptions},
        {"UBSAN_OPTIONS=halt_on_error=1", Keep::kWithSanitizerOptions},
        {"TSAN_OPTIONS=halt_on_error=1", Keep::kWithSanitizerOptions},
        {"ASAN_SYMBOLIZER_PATH=/tmp/x/llvm-symbolizer", Keep::kNever},
        {"QT_QPA_PLATFORM_PLUGIN_PATH=/tmp/x", Keep::kNever},
        {"QT_QPA_PLATFORMTHEME=gtk3", Keep::kNever},
        {"QT_QPA_GENERIC_PLUGINS=evdevmouse", Keep::kNever},
        {"QT_QPA_EGLFS_INTEGRATION=eglfs_kms", Keep::kNever},
        {"QT_XCB_GL_INTEGRATION=xcb_egl", Keep::kNever},
        {"QT_PLUGIN_PATH=/tmp/x", Keep::kNever},
        {"QT_IM_MODULE=ibus", Keep::kNever},
        {"QT_STYLE_OVERRIDE=fusion", Keep::kNever},
        {"QT_DEBUG_PLUGINS=1", Keep::kNever},
        {"QT_SCALE_FACTOR_X=2", Keep::kNever},
        {"LD_PRELOAD=/tmp/x.so", Keep::kNever},
        {"LD_LIBRARY_PATH=/tmp/x", Keep::kNever},
        {"GTK_MODULES=x", Keep::kNever},
        {"GIO_EXTRA_MODULES=/tmp/x", Keep::kNever},
        {"GCONV_PATH=/tmp/x", Keep::kNever},
        {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", Keep::kNever},
        {"SUDO_USER=u", Keep::kNever},
        {"SUDO_COMMAND=/usr/bin/x", Keep::kNever},
        {"XDG_=x", Keep::kNever},
        {"LC_=x", Keep::kNever},
        {"xdg_config_home=/tmp/x", Keep::kNever},
        {"lc_all=C", Keep::kNever},
        {"DISPLAY", Keep::kNever},
        {"=:0", Keep::kNever},
        {"", Keep::kNever},
    };
    std::vector<std::string> environment;
    for (const Case& c : cases) {
        environment.emplace_back(c.entry);
    }
    for (const bool sanitizerOptions : {false, true}) {
        SCOPED_TRACE(sanitizerOptions ? "with the sanitizers' options" : "without them");
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            if (c.keep == Keep::kAlways || (sanitizerOptions && c.keep == Keep::kWithSanitizerOptions)) {
                expected.emplace_back(c.entry);
            }
        }
        // Whole vectors are compared, so kept entries must come back unchanged and in input order:
        // with the flag true, ASAN_OPTIONS=detect_leaks=1 has to follow directly after HOME=.
        EXPECT_EQ(EnvironmentKeptWithRights(environment, sanitizerOptions), expected);
    }
}

} // namespace
} // namespace ondara::platform
