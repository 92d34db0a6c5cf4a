#pragma once

// Which Qt platform a program's windows use, chosen before its application object is made.
//
// The programs' window behaviours (placing a window inside the screen, raising the other program,
// showing a window without the keyboard) speak X11 to the window manager. A Wayland session that
// also offers an X display (Xwayland) therefore runs them on xcb; Qt itself would pick its wayland
// plugin there when it is installed. Without an X display they run natively on Wayland, and
// without any display on the offscreen platform. A platform the user named is kept.

#include <optional>
#include <string>
#include <vector>

namespace ondara {

// What decides the platform: the environment and the arguments Qt is given.
struct PlatformEnvironment {
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> qpaPlatform;    // QT_QPA_PLATFORM
    bool platformArgument = false;             // -platform among Qt's arguments
};

// The platform to ask Qt for; nullopt where the user chose one (Qt then follows that choice).
std::optional<std::string> ChoosePlatform(const PlatformEnvironment& environment);

// Whether Qt's arguments (argv[0] first) name a platform (-platform NAME, --platform NAME).
bool NamesPlatform(const std::vector<std::string>& qtArguments);

// The arguments handed to the application object: the first `count` of the program's (argv[0]
// and whatever else Qt should see) and the platform chosen from this process's environment. Qt
// keeps referring to them, so this outlives the application object. The choice goes to Qt alone:
// the processes the program starts see the user's environment, not this program's choice.
class QtArguments final {
public:
    QtArguments(int count, char** argv);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;

    int& Count() { return m_count; }
    char** Values() { return m_pointers.data(); }

private:
    std::vector<std::string> m_values;
    std::vector<char*> m_pointers;
    int m_count = 0;
};

} // namespace ondara
