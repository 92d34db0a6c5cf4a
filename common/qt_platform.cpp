/*
 * Chooses the Qt platform and builds the argument list for Qt. The constructor copies the
 * program's arguments, reads the environment, asks ChoosePlatform and inserts any choice right
 * after the program name.
 */
#include "common/qt_platform.h"

#include <cstdlib>

namespace ondara {

namespace {

bool Given(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty();
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

std::optional<std::string> ChoosePlatform(const PlatformEnvironment& environment) {
    // Qt reads an empty QT_QPA_PLATFORM as none.
    if (Given(environment.qpaPlatform) || environment.platformArgument) {
        return std::nullopt;
    }
    if (Given(environment.display)) {
        return std::string("xcb");
    }
    if (Given(environment.waylandDisplay)) {
        return std::string("wayland");
    }
    // Without a screen the program still runs its job.
    return std::string("offscreen");
}

bool NamesPlatform(const std::vector<std::string>& qtArguments) {
    for (std::size_t i = 1; i < qtArguments.size(); ++i) {
        if (qtArguments[i] == "-platform" || qtArguments[i] == "--platform") {
            return true;
        }
    }
    return false;
}

QtArguments::QtArguments(int count, char** argv) : m_values(argv, argv + count) {
    // An empty program name stands in when there are no arguments, so that begin() + 1 below is a
    // valid place to insert.
    if (m_values.empty()) {
        m_values.emplace_back();
    }
    const PlatformEnvironment environment{Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
                                          Variable("QT_QPA_PLATFORM"), NamesPlatform(m_values)};
    if (const std::optional<std::string> platform = ChoosePlatform(environment)) {
        m_values.insert(m_values.begin() + 1, {"-platform", *platform});
    }
    for (std::string& value : m_values) {
        // Taken only after the insertion, which can move the strings; m_values must not change
        // from here on.
        m_pointers.push_back(value.data());
    }
    // The closing null pointer follows the argv convention and is not counted: "app" with xcb
    // chosen gives a count of 3 and four pointers.
    m_pointers.push_back(nullptr);
    m_count = static_cast<int>(m_values.size());
}

} // namespace ondara
