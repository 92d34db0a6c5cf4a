#include "tests/x11/x11_session.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ondara::test {

namespace {

using namespace std::chrono_literals;

// Between key presses: the program reacts to one before the next arrives.
constexpr const char* kKeyDelayMs = "80";
constexpr const char* kTypeDelayMs = "20";
// Between the clicks of a double click: well within the programs' interval (Qt's 400 ms).
constexpr const char* kDoubleClickDelayMs = "50";

// The test's environment on the display, without what `replaced` names (NAME=) and with it as
// given instead.
std::vector<std::string> EnvironmentWith(const std::string& display, const std::string& authority,
                                         const std::vector<std::string>& replaced) {
    std::vector<std::string> set = replaced;
    set.insert(set.end(), {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "XAUTHORITY=" + authority});
    const auto setHere = [&](const std::string& entry) {
        return std::any_of(set.begin(), set.end(), [&](const std::string& name) {
            return entry.compare(0, name.find('=') + 1, name, 0, name.find('=') + 1) == 0;
        });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!setHere(*e)) {
            env.emplace_back(*e);
        }
    }
    for (const std::string& entry : set) {
        if (entry.back() != '=') {
            env.push_back(entry);
        }
    }
    return env;
}

// The run's window manager, and whether the run named it; nullopt for a name it does not know.
std::optional<WindowManager> RunsWindowManager(bool& named) {
    const char* name = std::getenv("ONDARA_X11_WINDOW_MANAGER");
    named = name != nullptr && name[0] != '\0';
    if (!named) {
        return WindowManager::Openbox;
    }
    for (const WindowManager manager :
         {WindowManager::Openbox, WindowManager::Metacity, WindowManager::Mutter, WindowManager::Kwin}) {
        if (std::strcmp(name, NameOf(manager)) == 0) {
            return manager;
        }
    }
    return std::nullopt;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the child's end within the bound; its status, or -1 after it had to be killed.
int Reap(pid_t pid, std::chrono::milliseconds timeout) {
    int status = 0;
    bool gone = false;
    const bool ended = Eventually(
        [&] {
            const pid_t rc = ::waitpid(pid, &status, WNOHANG);
            // Reaped elsewhere already: the number may belong to another process by now.
            gone = rc < 0 && errno == ECHILD;
            return rc == pid || gone;
        },
        timeout);
    if (gone) {
        return -1;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::uint32_t Be32(const std::string& data, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int ShiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd dump (ZPixmap, true colour, 24 or 32 bits a pixel) as an image.
QImage DecodeXwd(const std::string& data) {
    if (data.size() < 100) {
        return {};
    }
    const std::uint32_t headerSize = Be32(data, 0);
    const std::uint32_t format = Be32(data, 8);
    const auto width = static_cast<int>(Be32(data, 16));
    const auto height = static_cast<int>(Be32(data, 20));
    const std::uint32_t byteOrder = Be32(data, 28);
    const std::uint32_t bitsPerPixel = Be32(data, 44);
    const std::uint32_t bytesPerLine = Be32(data, 48);
    const std::uint32_t masks[3] = {Be32(data, 56), Be32(data, 60), Be32(data, 64)};
    const std::uint32_t colours = Be32(data, 76);
    const std::size_t start = headerSize + std::size_t(colours) * 12;
    const std::size_t pixelBytes = bitsPerPixel / 8;
    if (format != 2 || (pixelBytes != 3 && pixelBytes != 4) || width <= 0 || height <= 0 ||
        data.size() < start + std::size_t(bytesPerLine) * std::size_t(height)) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(data.data() + start + std::size_t(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + std::size_t(x) * pixelBytes;
            std::uint32_t v = 0;
            for (std::size_t b = 0; b < pixelBytes; ++b) {
                const std::size_t index = byteOrder == 0 ? pixelBytes - 1 - b : b;
                v = (v << 8) | p[index];
            }
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                rgb[c] = static_cast<int>((v & masks[c]) >> ShiftOf(masks[c])) & 0xff;
            }
            out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

std::vector<WindowId> Ids(const std::string& text) {
    std::vector<WindowId> ids;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            ids.push_back(std::stoul(line));
        }
    }
    return ids;
}

bool Dark(QRgb pixel) {
    return qGray(pixel) < 110;
}

} // namespace

const char* NameOf(WindowManager manager) {
    switch (manager) {
    case WindowManager::Openbox:
        return "openbox";
    case WindowManager::Metacity:
        return "metacity";
    case WindowManager::Mutter:
        return "mutter";
    case WindowManager::Kwin:
        return "kwin";
    case WindowManager::MutterWayland:
        return "mutter-wayland";
    case WindowManager::None:
    case WindowManager::OfTheRun:
        break;
    }
    return "";
}

XvfbDisplay::XvfbDisplay(DisplaySetup setup) {
    bool named = false;
    if (setup.windowManager == WindowManager::OfTheRun) {
        const std::optional<WindowManager> manager = RunsWindowManager(named);
        if (!manager) {
            m_error =
                std::string("ONDARA_X11_WINDOW_MANAGER names no window manager the tests know (openbox, "
                            "metacity, mutter, kwin): ") +
                std::getenv("ONDARA_X11_WINDOW_MANAGER");
            ADD_FAILURE() << m_error;
            return;
        }
        setup.windowManager = *manager;
    }
    if (setup.windowManager == WindowManager::MutterWayland) {
        m_manager = setup.windowManager;
        if (!StartWaylandSession(setup)) {
            m_name.clear();
        }
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // The server writes its display number to descriptor 3 once it accepts clients.
    const int writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
    const std::string log = ProcessTempDir() + "/xvfb.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string screen = std::to_string(setup.width) + "x" + std::to_string(setup.height) + "x24";
    std::vector<std::string> args{"Xvfb", "-displayfd", "3",         "-screen", "0",       screen,
                                  "-dpi", "96",         "-nolisten", "tcp",     "-noreset"};
    // The server keeps its frame buffer in a file there: the pixels the screen shows.
    m_frameBufferDir = ProcessTempDir() + "/xvfb-fb-" + std::to_string(::getpid()) + "-" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(this));
    QDir().mkpath(QString::fromStdString(m_frameBufferDir));
    args.insert(args.end(), {"-fbdir", m_frameBufferDir});
    std::vector<char*> argv = Pointers(args);
    const int rc = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (rc != 0) {
        ::close(fds[0]);
        m_pid = -1;
        m_error = std::string("cannot start Xvfb (scripts/deps.sh installs it): ") + std::strerror(rc);
        return;
    }
    std::string number;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        m_error = "Xvfb gave no display number: " + ReadFile(log);
        return;
    }
    m_name = ":" + number.substr(0, number.find('\n'));
    m_manager = setup.windowManager;
    if (m_manager != WindowManager::None && !StartWindowManager()) {
        m_name.clear();
        // A run that asked for this window manager tests nothing without it.
        if (named) {
            ADD_FAILURE() << m_error;
        }
    }
}

pid_t XvfbDisplay::StartSessionProcess(const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, const std::string& log,
                                       int displayFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (displayFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    }
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = env;
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_error = "cannot start " + args.front() + " (scripts/deps.sh installs it): " + std::strerror(rc);
        return -1;
    }
    return pid;
}

std::optional<std::vector<std::string>> XvfbDisplay::StartSession() {
    // The folders a desktop session gives its programs, the display's own: what the window manager
    // writes (kwin its settings, both their caches) stays there and goes with the display.
    m_sessionDir = ProcessTempDir() + "/session-" + std::to_string(::getpid()) + "-" +
                   std::to_string(reinterpret_cast<std::uintptr_t>(this));
    for (const char* sub : {"/home", "/config", "/cache", "/data", "/state", "/run"}) {
        std::filesystem::create_directories(m_sessionDir + sub);
    }
    std::filesystem::permissions(m_sessionDir + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // A session bus of its own that starts no service: nothing it runs can outlive it.
    const std::string config = m_sessionDir + "/bus.conf";
    WriteFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:dir=" +
                          m_sessionDir +
                          "/run</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    // It writes its address to descriptor 3 once it accepts connections.
    const std::string log = ProcessTempDir() + "/session-bus.log";
    m_busPid = StartSessionProcess(
        {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
        Environment(), log, fds[1]);
    ::close(fds[1]);
    std::string address;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (m_busPid > 0 && address.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        address.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (address.find('\n') == std::string::npos) {
        if (m_busPid > 0) {
            m_error = "the session bus gave no address: " + ReadFile(log);
        }
        return std::nullopt;
    }
    m_busAddress = address.substr(0, address.find('\n'));
    // No system bus: what a window manager asks there (colour profiles, power) is the machine's.
    // No accessibility bus either: none can start on this session bus.
    return std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + m_busAddress,
                                    "DBUS_SYSTEM_BUS_ADDRESS=disabled:",
                                    "HOME=" + m_sessionDir + "/home",
                                    "XDG_CONFIG_HOME=" + m_sessionDir + "/config",
                                    "XDG_CONFIG_DIRS=/etc/xdg",
                                    "XDG_CACHE_HOME=" + m_sessionDir + "/cache",
                                    "XDG_DATA_HOME=" + m_sessionDir + "/data",
                                    "XDG_STATE_HOME=" + m_sessionDir + "/state",
                                    "XDG_RUNTIME_DIR=" + m_sessionDir + "/run",
                                    "NO_AT_BRIDGE=1",
                                    "GTK_A11Y=none"};
}

bool XvfbDisplay::StartShortcutService(const std::vector<std::string>& env) {
    const pid_t pid = StartSessionProcess({"kglobalaccel5"}, env, ProcessTempDir() + "/kglobalaccel5.log");
    if (pid < 0) {
        return false;
    }
    m_sessionPids.push_back(pid);
    // kwin asks for it by its name, and would try to have the bus start it otherwise.
    const bool named = Eventually(
        [&] {
            return Run({"dbus-send", "--bus=" + m_busAddress, "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:org.kde.kglobalaccel"},
                       5s)
                       .out.find("boolean true") != std::string::npos;
        },
        60s);
    if (!named) {
        m_error =
            "KDE's shortcut service did not start: " + ReadFile(ProcessTempDir() + "/kglobalaccel5.log");
    }
    return named;
}

bool XvfbDisplay::ShortcutsRegistered() const {
    return Run({"dbus-send", "--bus=" + m_busAddress, "--print-reply", "--dest=org.kde.kglobalaccel",
                "/component/kwin", "org.kde.kglobalaccel.Component.shortcutNames"},
               5s)
               .out.find("\"Window Close\"") != std::string::npos;
}

std::set<pid_t> XvfbDisplay::OwnPids() const {
    std::set<pid_t> own{m_pid, m_wmPid, m_busPid};
    own.insert(m_sessionPids.begin(), m_sessionPids.end());
    return own;
}

bool XvfbDisplay::StartWindowManager() {
    const std::string name = NameOf(m_manager);
    std::vector<std::string> args;
    std::vector<std::string> env = Environment();
    switch (m_manager) {
    case WindowManager::Openbox:
        args = {"openbox", "--sm-disable"};
        break;
    case WindowManager::Metacity:
        args = {"metacity", "--sm-disable", "--compositor=none"};
        // Its settings live in the process alone (a desktop count asked for changes no user's
        // settings), and it starts no session bus and no accessibility bus: everything it runs
        // ends with it.
        env = Environment({"GSETTINGS_BACKEND=memory", "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1",
                           "GTK_A11Y=none"});
        break;
    case WindowManager::Mutter:
    case WindowManager::Kwin: {
        // Each runs in a desktop session, with a session bus, as GNOME and Plasma start them.
        std::optional<std::vector<std::string>> session = StartSession();
        if (!session) {
            return false;
        }
        if (m_manager == WindowManager::Mutter) {
            args = {"mutter", "--replace", "--x11", "--sm-disable"};
            // Its settings in the process alone, as metacity's.
            session->emplace_back("GSETTINGS_BACKEND=memory");
        } else {
            args = {"kwin_x11", "--replace"};
            // The test's own programs may be told offscreen; kwin and its service are Qt's too.
            session->insert(session->end(), {"KWIN_COMPOSE=N", "QT_QPA_PLATFORM=xcb"});
        }
        env = Environment(*session);
        if (m_manager == WindowManager::Kwin && !StartShortcutService(env)) {
            return false;
        }
        break;
    }
    case WindowManager::None:
    case WindowManager::OfTheRun:
    case WindowManager::MutterWayland:
        return false;
    }
    const std::string log = ProcessTempDir() + "/" + name + ".log";
    m_wmPid = StartSessionProcess(args, env, log);
    return m_wmPid > 0 && SettleWindowManager(log);
}

bool XvfbDisplay::StartWaylandSession(const DisplaySetup& setup) {
    // mutter hands Xwayland sockets it makes in the X servers' shared folder, and refuses a folder
    // that others may not write or that lacks the sticky bit (an X server started as root, Xvfb
    // too, leaves it 1755). Made or mended here, before any server of a test beside races for it.
    const std::filesystem::path sockets = "/tmp/.X11-unix";
    std::error_code ec;
    std::filesystem::create_directory(sockets, ec);
    constexpr auto kShared = std::filesystem::perms::all | std::filesystem::perms::sticky_bit;
    if ((std::filesystem::status(sockets, ec).permissions() & kShared) != kShared) {
        std::filesystem::permissions(sockets, kShared, std::filesystem::perm_options::replace, ec);
        if (ec) {
            m_error = "mutter's Xwayland needs " + sockets.string() +
                      " writable by all and sticky: " + ec.message();
            return false;
        }
    }
    // The session's bus and folders, as for mutter on X11; the Wayland socket in its runtime folder.
    std::optional<std::vector<std::string>> session = StartSession();
    if (!session) {
        return false;
    }
    const std::string runtime = m_sessionDir + "/run";
    const std::string socket = "wayland-ondara";
    session->insert(session->end(), {"GSETTINGS_BACKEND=memory", "XDG_SESSION_TYPE=wayland"});
    const std::string log = ProcessTempDir() + "/mutter-wayland.log";
    m_wmPid = StartSessionProcess({"mutter", "--wayland", "--headless", "--sm-disable", "--virtual-monitor",
                                   std::to_string(setup.width) + "x" + std::to_string(setup.height),
                                   "--wayland-display=" + socket},
                                  Environment(*session), log);
    if (m_wmPid < 0) {
        return false;
    }
    // Xwayland starts with mutter, on the first free display number, which mutter says in its log;
    // its authorization file is written before it is started.
    const QRegularExpression said(QStringLiteral("Using public X11 display (:[0-9]+)"));
    const bool started = Eventually(
        [&] {
            const QRegularExpressionMatch match = said.match(QString::fromStdString(ReadFile(log)));
            if (!match.hasMatch() || !std::filesystem::exists(runtime + "/" + socket)) {
                return false;
            }
            for (const auto& entry : std::filesystem::directory_iterator(runtime, ec)) {
                if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
                    m_authority = entry.path().string();
                    m_name = match.captured(1).toStdString();
                }
            }
            return !m_name.empty();
        },
        60s);
    if (!started) {
        m_error = "mutter did not start its Wayland session with Xwayland: " + ReadFile(log);
        return false;
    }
    m_waylandSocket = runtime + "/" + socket;
    return SettleWindowManager(log);
}

bool XvfbDisplay::SettleWindowManager(const std::string& log) {
    const std::string name = NameOf(m_manager);
    // A window manager announces itself on the root window once it manages the screen; a window
    // mapped before that would be neither framed nor placed.
    const bool managing = Eventually(
        [&] {
            return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5s).out.find("window id") !=
                   std::string::npos;
        },
        60s);
    if (!managing) {
        m_error = name + " did not manage the screen: " + ReadFile(log);
        return false;
    }
    if (m_manager == WindowManager::Kwin && !Eventually([&] { return ShortcutsRegistered(); }, 60s)) {
        m_error = "kwin did not register its shortcuts: " + ReadFile(log);
        return false;
    }
    if (!SettleKeyBindings()) {
        m_error = name + " did not settle its key bindings: " + ReadFile(log);
        return false;
    }
    // Its own (metacity maps a titled window off the screen, mutter a titled guard window without
    // a class): no program's.
    for (const char* by : {"--class", "--name"}) {
        const std::vector<WindowId> own = Ids(Run({"xdotool", "search", "--onlyvisible", by, "."}).out);
        m_managerWindows.insert(own.begin(), own.end());
    }
    return true;
}

bool XvfbDisplay::SettleKeyBindings() const {
    // The first synthetic key makes the test keyboard the source of the server's keyboard, whose
    // keymap then changes: openbox reloads it and grabs its bindings anew, and a chord pressed
    // before that is done (Alt+F4 on a busy machine) reaches the focused window instead. So the
    // display's first key is a lone Shift, and once openbox has caught up with it, the keymap's
    // change lies behind it.
    return Eventually([&] { return DesktopCount() >= 1; }, 30s) && KeysHere({"shift"}) &&
           WindowManagerCaughtUp();
}

int XvfbDisplay::DesktopCount() const {
    const std::string out = Run({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}).out;
    const std::size_t equals = out.find("= ");
    return equals == std::string::npos ? 0 : std::atoi(out.c_str() + equals + 2);
}

bool XvfbDisplay::WindowManagerCaughtUp() const {
    // Asked for one more desktop, then for the old count again, the window manager has answered
    // both only after what came before: openbox reads its events in order and answers each at
    // once; metacity applies a count from its settings in its lowest-priority idle, after every
    // event read before and the work it queued for them (maps, stacking, focus). Two questions,
    // each waited for: the focus it gave while dealing with the earlier (whose FocusIn it has then
    // still to read) lies behind the second.
    const int count = DesktopCount();
    if (count < 1) {
        return false;
    }
    for (const int want : {count + 1, count}) {
        if (Run({"xdotool", "set_num_desktops", std::to_string(want)}).status != 0 ||
            !Eventually([&] { return DesktopCount() == want; }, 30s)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> XvfbDisplay::Environment(const std::vector<std::string>& replaced) const {
    return EnvironmentWith(m_name, m_authority, replaced);
}

std::vector<std::string> XvfbDisplay::ProgramEnvironment() const {
    if (m_waylandSocket.empty()) {
        return {"DISPLAY=" + m_name, "QT_QPA_PLATFORM=xcb"};
    }
    return {"DISPLAY=" + m_name,        "XAUTHORITY=" + m_authority, "WAYLAND_DISPLAY=" + m_waylandSocket,
            "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME", "QT_QPA_PLATFORM="};
}

XvfbDisplay::~XvfbDisplay() {
    // The window manager, then what its session runs, its bus, and the server last.
    std::vector<pid_t> order{m_wmPid};
    order.insert(order.end(), m_sessionPids.rbegin(), m_sessionPids.rend());
    order.insert(order.end(), {m_busPid, m_pid});
    for (const pid_t pid : order) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            Reap(pid, 20s);
        }
    }
    if (!m_sessionDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_sessionDir, ec);
    }
}

ToolRun XvfbDisplay::Run(const std::vector<std::string>& command, std::chrono::milliseconds timeout) const {
    ToolRun run;
    int out[2];
    if (m_name.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = command;
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> env = Environment();
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) {
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    run.status = Reap(pid, std::max(left, std::chrono::milliseconds(1)));
    return run;
}

std::vector<XWindow> XvfbDisplay::Windows() const {
    std::vector<XWindow> windows;
    for (const WindowId id : Ids(Run({"xdotool", "search", "--onlyvisible", "--name", "."}).out)) {
        if (m_managerWindows.count(id) != 0) {
            continue;
        }
        std::string title = TitleOf(id);
        if (!title.empty()) {
            windows.push_back({id, std::move(title)});
        }
    }
    return windows;
}

std::set<WindowId> XvfbDisplay::MappedWindows() const {
    std::set<WindowId> mapped;
    for (const WindowId id : Ids(Run({"xdotool", "search", "--onlyvisible", "--class", "."}).out)) {
        if (m_managerWindows.count(id) == 0) {
            mapped.insert(id);
        }
    }
    return mapped;
}

std::string XvfbDisplay::TitleOf(WindowId id) const {
    std::string title = Run({"xdotool", "getwindowname", std::to_string(id)}).out;
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) {
        title.pop_back();
    }
    return title;
}

std::set<WindowId> XvfbDisplay::TitledWindows() const {
    std::set<WindowId> ids;
    for (const XWindow& window : Windows()) {
        ids.insert(window.id);
    }
    return ids;
}

std::optional<WindowId> XvfbDisplay::WaitNewWindow(const std::set<WindowId>& before,
                                                   std::chrono::milliseconds timeout) const {
    std::optional<WindowId> found;
    Eventually(
        [&] {
            for (const XWindow& window : Windows()) {
                if (before.count(window.id) == 0) {
                    found = window.id;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<WindowId> XvfbDisplay::Find(const std::string& title, const std::set<WindowId>& except) const {
    for (const XWindow& window : Windows()) {
        if (window.title == title && except.count(window.id) == 0) {
            return window.id;
        }
    }
    return std::nullopt;
}

std::optional<WindowId> XvfbDisplay::WaitFor(const std::string& title, const std::set<WindowId>& except,
                                             std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const std::optional<WindowId> id = Find(title, except)) {
            return id;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(100ms);
    }
}

bool XvfbDisplay::WaitUnmapped(WindowId id, std::chrono::milliseconds timeout) const {
    constexpr std::uint32_t kIconic = 3;
    return Eventually([&] { return MappedWindows().count(id) == 0 || WmState(id) == kIconic; }, timeout);
}

bool XvfbDisplay::Focus(WindowId id) const {
    // A window manager is asked to activate the window, as a user's click would; without one the
    // focus is set directly. A window mapped a moment ago may not take it at the first attempt.
    const char* verb = m_manager != WindowManager::None ? "windowactivate" : "windowfocus";
    return Eventually(
        [&] {
            return Run({"xdotool", verb, "--sync", std::to_string(id)}, 5s).status == 0;
        },
        30s);
}

bool XvfbDisplay::Keys(WindowId id, const std::vector<std::string>& chords) const {
    return Focus(id) && KeysHere(chords);
}

bool XvfbDisplay::KeysHere(const std::vector<std::string>& chords) const {
    std::vector<std::string> command{"xdotool", "key", "--clearmodifiers", "--delay", kKeyDelayMs};
    command.insert(command.end(), chords.begin(), chords.end());
    return Run(command).status == 0;
}

bool XvfbDisplay::Type(WindowId id, const std::string& text) const {
    return Focus(id) &&
           Run({"xdotool", "type", "--clearmodifiers", "--delay", kTypeDelayMs, "--", text}, 60s).status == 0;
}

bool XvfbDisplay::OpenMenu(WindowId id, const std::string& chord) const {
    const std::set<WindowId> before = MappedWindows();
    if (!Keys(id, {chord})) {
        return false;
    }
    return Eventually(
        [&] {
            const std::set<WindowId> now = MappedWindows();
            return std::any_of(now.begin(), now.end(), [&](WindowId w) { return before.count(w) == 0; });
        },
        30s);
}

bool XvfbDisplay::MoveMouse(WindowId id, QPoint at) const {
    // --sync waits for the pointer to move: from a pixel beside, in case it is there already. The
    // point may lie left of or above the window (its frame): "--" keeps a minus sign no option.
    return Run({"xdotool", "mousemove", "--window", std::to_string(id), "--", std::to_string(at.x() + 1),
                std::to_string(at.y())})
                   .status == 0 &&
           Run({"xdotool", "mousemove", "--window", std::to_string(id), "--sync", "--",
                std::to_string(at.x()), std::to_string(at.y())})
                   .status == 0;
}

bool XvfbDisplay::Click(WindowId id, QPoint at) const {
    // The click is a separate command: chained after a window it would go as a synthetic event,
    // which the programs ignore; on its own it goes through XTEST like a real button.
    return MoveMouse(id, at) && Run({"xdotool", "click", "1"}).status == 0;
}

bool XvfbDisplay::MiddleClick(WindowId id, QPoint at) const {
    return MoveMouse(id, at) && Run({"xdotool", "click", "2"}).status == 0;
}

bool XvfbDisplay::DoubleClick(WindowId id, QPoint at) const {
    return MoveMouse(id, at) &&
           Run({"xdotool", "click", "--repeat", "2", "--delay", kDoubleClickDelayMs, "1"}).status == 0;
}

bool XvfbDisplay::DoubleClickTitleBar(WindowId id) const {
    const QMargins frame = FrameExtents(id);
    const QRect client = ClientGeometry(id);
    if (frame.isNull() || client.isEmpty()) {
        return false;
    }
    return DoubleClick(id, QPoint(client.width() / 2, -frame.top() / 2));
}

bool XvfbDisplay::Drag(WindowId id, QPoint from, QPoint by) const {
    const QRect client = ClientGeometry(id);
    if (client.isEmpty() || !MoveMouse(id, from) || Run({"xdotool", "mousedown", "1"}).status != 0) {
        return false;
    }
    // In steps, past every window manager's drag threshold, in the root's coordinates: the window
    // moves under the pointer.
    const QPoint start = client.topLeft() + from;
    constexpr int kSteps = 8;
    bool moved = true;
    for (int step = 1; step <= kSteps && moved; ++step) {
        const QPoint at = start + by * step / kSteps;
        moved = Run({"xdotool", "mousemove", "--sync", "--", std::to_string(at.x()), std::to_string(at.y())})
                    .status == 0;
    }
    return Run({"xdotool", "mouseup", "1"}).status == 0 && moved;
}

bool XvfbDisplay::ClickCloseButton(WindowId id) const {
    const QMargins frame = FrameExtents(id);
    const QRect client = ClientGeometry(id);
    if (frame.isNull() || client.isEmpty()) {
        return false;
    }
    return Click(id, QPoint(client.width() + frame.right() - 13, -frame.top() / 2));
}

bool XvfbDisplay::Wheel(WindowId id, QPoint at, int notches, bool down) const {
    return MoveMouse(id, at) && Run({"xdotool", "click", "--repeat", std::to_string(notches), "--delay",
                                     kKeyDelayMs, down ? "5" : "4"})
                                        .status == 0;
}

bool XvfbDisplay::ResizeWindow(WindowId id, QSize size) const {
    return Run({"xdotool", "windowsize", std::to_string(id), std::to_string(size.width()),
                std::to_string(size.height())})
               .status == 0;
}

QRect XvfbDisplay::ClientGeometry(WindowId id) const {
    const std::string out = Run({"xwininfo", "-id", std::to_string(id)}).out;
    const auto field = [&](const char* name) -> std::optional<int> {
        const std::size_t at = out.find(name);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        return std::atoi(out.c_str() + at + std::strlen(name));
    };
    const auto x = field("Absolute upper-left X:");
    const auto y = field("Absolute upper-left Y:");
    const auto w = field("Width:");
    const auto h = field("Height:");
    return x && y && w && h ? QRect(*x, *y, *w, *h) : QRect();
}

QMargins XvfbDisplay::FrameExtents(WindowId id) const {
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1": left, right, top, bottom.
    const std::string out = Run({"xprop", "-id", std::to_string(id), "_NET_FRAME_EXTENTS"}).out;
    int left = 0, right = 0, top = 0, bottom = 0;
    const std::size_t at = out.find('=');
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4) {
        return {};
    }
    return {left, top, right, bottom};
}

WindowId XvfbDisplay::ActiveWindow() const {
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x600012"
    const std::string out = Run({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).out;
    const std::size_t hash = out.find('#');
    return hash == std::string::npos ? 0 : std::strtoul(out.c_str() + hash + 1, nullptr, 16);
}

std::vector<WindowId> XvfbDisplay::StackingOrder() const {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600012"
    const std::string out = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).out;
    std::vector<WindowId> order;
    const std::size_t hash = out.find('#');
    if (hash == std::string::npos) {
        return order;
    }
    std::istringstream ids(out.substr(hash + 1));
    for (std::string id; std::getline(ids, id, ',');) {
        order.push_back(std::stoul(id, nullptr, 16));
    }
    return order;
}

bool XvfbDisplay::Above(WindowId upper, WindowId lower) const {
    const std::vector<WindowId> order = StackingOrder();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
}

std::vector<WindowId> XvfbDisplay::ShownStackingOrder() const {
    std::vector<WindowId> shown;
    for (const WindowId id : StackingOrder()) {
        if (WmState(id) == 1u) {
            shown.push_back(id);
        }
    }
    return shown;
}

bool XvfbDisplay::Minimize(WindowId id) const {
    // Not xdotool's --sync, which waits for an unmap: mutter keeps a minimized window mapped.
    constexpr std::uint32_t kIconic = 3;
    return Run({"xdotool", "windowminimize", std::to_string(id)}).status == 0 &&
           Eventually([&] { return WmState(id) == kIconic; }, 30s);
}

Qt::Orientations XvfbDisplay::Maximized(WindowId id) const {
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_MAXIMIZED_HORZ, _NET_WM_STATE_MAXIMIZED_VERT, ..."
    const std::string out = Run({"xprop", "-id", std::to_string(id), "_NET_WM_STATE"}).out;
    Qt::Orientations ways;
    ways.setFlag(Qt::Horizontal, out.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos);
    ways.setFlag(Qt::Vertical, out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos);
    return ways;
}

std::optional<std::uint32_t> XvfbDisplay::WmState(WindowId id) const {
    // "WM_STATE(WM_STATE):\n\t\twindow state: Iconic\n..."; -notype does not apply to it.
    const std::string out = Run({"xprop", "-id", std::to_string(id), "WM_STATE"}).out;
    if (out.find("window state: Normal") != std::string::npos) {
        return 1;
    }
    if (out.find("window state: Iconic") != std::string::npos) {
        return 3;
    }
    if (out.find("window state: Withdrawn") != std::string::npos) {
        return 0;
    }
    return std::nullopt;
}

QImage XvfbDisplay::Capture(WindowId id) const {
    return DecodeXwd(Run({"xwd", "-silent", "-id", std::to_string(id)}).out);
}

namespace {

// Where `capture` shows `text` within `region` (parts of the picture's size), looked for until the
// bound.
template <typename Capture>
std::optional<QPoint> WaitForTextIn(const Capture& capture, const QString& text, const QFont& font,
                                    QRectF region, std::chrono::milliseconds timeout) {
    std::optional<QPoint> at;
    Eventually(
        [&] {
            const QImage image = capture();
            if (image.isNull()) {
                return false;
            }
            const QRect area(int(region.x() * image.width()), int(region.y() * image.height()),
                             int(region.width() * image.width()), int(region.height() * image.height()));
            at = FindText(image, text, font, area);
            return at.has_value();
        },
        timeout);
    return at;
}

} // namespace

std::optional<QPoint> XvfbDisplay::WaitForText(WindowId id, const QString& text, const QFont& font,
                                               QRectF region, std::chrono::milliseconds timeout) const {
    return WaitForTextIn([&] { return Capture(id); }, text, font, region, timeout);
}

std::optional<QPoint> XvfbDisplay::WaitForShownText(WindowId id, const QString& text, const QFont& font,
                                                    QRectF region, std::chrono::milliseconds timeout) const {
    return WaitForTextIn([&] { return CaptureShown(id); }, text, font, region, timeout);
}

QImage XvfbDisplay::CaptureScreen() const {
    if (m_frameBufferDir.empty()) {
        return DecodeXwd(Run({"xwd", "-silent", "-root"}).out);
    }
    return DecodeXwd(ReadFile(m_frameBufferDir + "/Xvfb_screen0"));
}

QImage XvfbDisplay::CaptureShown(WindowId id) const {
    const QRect area = ClientGeometry(id);
    return area.isEmpty() ? QImage() : CaptureScreen().copy(area);
}

void XvfbDisplay::SavePictures(const std::string& folder) const {
    QDir().mkpath(QString::fromStdString(folder));
    int n = 0;
    for (const XWindow& window : Windows()) {
        QString name = QString::fromStdString(window.title);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("_"));
        Capture(window.id).save(QString::fromStdString(folder) +
                                QStringLiteral("/%1 %2.png").arg(++n).arg(name));
    }
}

void XvfbDisplay::ReportPictures(const std::string& testName) const {
    const std::string folder = std::string(ONDARA_X11_PICTURES) + "/" + testName;
    SavePictures(folder);
    CaptureScreen().save(QString::fromStdString(folder + "/screen.png"));
    std::cerr << "Pictures of the display: " << folder << "\n";
}

std::optional<QPoint> FindText(const QImage& image, const QString& text, const QFont& givenFont,
                               const QRect& region) {
    // The text as the program draws it on the X server (glyphs hinted to whole pixels): dark on
    // light, cropped to its ink.
    QFont font = givenFont;
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    QImage drawn(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(4, 4 + metrics.ascent(), text);
    }
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (Dark(drawn.pixel(x, y))) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    if (ink.isEmpty() || image.isNull()) {
        return std::nullopt;
    }
    const auto inkAt = [&](int x, int y) { return ink.contains(x, y) && Dark(drawn.pixel(x, y)); };
    // Glyph edges land a pixel either way from one renderer to another: an inked pixel matches
    // dark ink next to it, and only background well clear of the text must be free of ink.
    std::vector<QPoint> inked;
    std::vector<QPoint> clear;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            bool nearInk = false;
            for (int dy = -1; dy <= 1 && !nearInk; ++dy) {
                for (int dx = -1; dx <= 1 && !nearInk; ++dx) {
                    nearInk = inkAt(x + dx, y + dy);
                }
            }
            if (inkAt(x, y)) {
                inked.push_back(QPoint(x, y) - ink.topLeft());
            } else if (!nearInk) {
                clear.push_back(QPoint(x, y) - ink.topLeft());
            }
        }
    }
    const std::size_t budget = std::max<std::size_t>(3, (inked.size() + clear.size()) / 32);
    const QRect area = (region.isNull() ? image.rect() : region.intersected(image.rect()));
    const auto index = [&](int x, int y) {
        return std::size_t(y) * std::size_t(image.width()) + std::size_t(x);
    };
    std::vector<bool> dark(static_cast<std::size_t>(image.width()) *
                           static_cast<std::size_t>(image.height()));
    std::vector<bool> nearDark(dark.size());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark[index(x, y)] = Dark(image.pixel(x, y));
        }
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            bool any = false;
            for (int dy = -1; dy <= 1 && !any; ++dy) {
                for (int dx = -1; dx <= 1 && !any; ++dx) {
                    any = area.contains(x + dx, y + dy) && dark[index(x + dx, y + dy)];
                }
            }
            nearDark[index(x, y)] = any;
        }
    }
    std::optional<QPoint> best;
    std::size_t bestMisses = budget + 1;
    for (int y = area.top(); y + ink.height() - 1 <= area.bottom(); ++y) {
        for (int x = area.left(); x + ink.width() - 1 <= area.right(); ++x) {
            std::size_t misses = 0;
            for (std::size_t i = 0; i < inked.size() && misses < bestMisses; ++i) {
                misses += nearDark[index(x + inked[i].x(), y + inked[i].y())] ? 0 : 1;
            }
            for (std::size_t i = 0; i < clear.size() && misses < bestMisses; ++i) {
                misses += dark[index(x + clear[i].x(), y + clear[i].y())] ? 1 : 0;
            }
            if (misses < bestMisses) {
                bestMisses = misses;
                best = QPoint(x + ink.width() / 2, y + ink.height() / 2);
            }
        }
    }
    return best;
}

QFont DefaultProgramFont() {
    return QFont(QStringLiteral("Sans Serif"), 9);
}

QFont DialogFont() {
    return QFont(QStringLiteral("Arial"), 9);
}

} // namespace ondara::test
