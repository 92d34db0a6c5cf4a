/*
 * Cuts the process's environment down to an allow-list, so a variable nobody listed is dropped by
 * default. The current entries are copied out of environ, filtered by name into a kept list, and
 * written back after the environment has been cleared. Whether a run holds rights is answered
 * separately: the filtering does not ask, so the caller decides when to apply it.
 */
#include "platform/rights_environment.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <sys/auxv.h>

extern char** environ;

namespace ondara::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested rather than joined with the test above, because a preprocessor without __has_feature
// could not parse the call.
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

constexpr std::array<std::string_view, 18> kKeptNames{
    "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "HOME", "LANG", "LANGUAGE", "TZ", "PATH", "TMPDIR",
    // The platform's name and its options (flags, sizes, a data file) pick a plugin only among Qt's
    // own folders once the path variables are gone.
    "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
    "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI",
    // Who the user is, for what the program starts.
    "USER", "LOGNAME"};
constexpr std::array<std::string_view, 2> kKeptPrefixes{"XDG_", "LC_"};
constexpr std::array<std::string_view, 4> kSanitizerNames{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                                                          "TSAN_OPTIONS"};

bool Kept(std::string_view name, bool sanitizerOptions) {
    const auto among = [name](const auto& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const bool prefixed =
        std::any_of(kKeptPrefixes.begin(), kKeptPrefixes.end(), [name](std::string_view prefix) {
            // Strictly longer than the prefix: LC_ALL is kept, a bare "LC_" is not.
            return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
        });
    return among(kKeptNames) || prefixed || (sanitizerOptions && among(kSanitizerNames));
}

} // namespace

std::vector<std::string> EnvironmentKeptWithRights(const std::vector<std::string>& environment,
                                                   bool sanitizerOptions) {
    std::vector<std::string> kept;
    for (const std::string& entry : environment) {
        // The first '=' ends the name, so "LANG=a=b" is judged as LANG and kept whole; "=x" has no
        // name and is dropped.
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0 &&
            Kept(std::string_view(entry).substr(0, equals), sanitizerOptions)) {
            kept.push_back(entry);
        }
    }
    return kept;
}

bool RunHoldsRights(bool startedElevated) {
    // The kernel sets AT_SECURE at exec, and a plain start by root does not raise it, hence the
    // caller's flag.
    return startedElevated || ::getauxval(AT_SECURE) != 0;
}

void KeepOnlyNeededEnvironment() {
    // Copies, since clearenv drops the list that environ points to.
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    const std::vector<std::string> kept = EnvironmentKeptWithRights(entries, kSanitizerBuild);
    ::clearenv();
    for (const std::string& entry : kept) {
        // Always found: the filter passes only entries with a name and '='. "TZ=" sets an empty
        // value.
        const std::size_t equals = entry.find('=');
        // Not overwriting: of a name given twice, the first stays, as getenv found it.
        ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 0);
    }
}

} // namespace ondara::platform
