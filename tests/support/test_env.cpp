/*
 * Moves the test process into folders, and on request a network, of its own, and offers the small
 * file and environment helpers tests build on. IsolateProcessEnvironment creates the process
 * folder, redirects the environment and working directory there and registers the removal at exit.
 * TempDir then creates its folders below that one, so it should be used after isolation. The
 * process folder's path is the shared state, set once before tests run.
 */
#include "tests/support/test_env.h"

#include "platform/never_destroyed.h"

#include "tests/support/test_net.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara::test {
namespace {
// Empty until IsolateProcessEnvironment has run, which also makes it the mark that a second call
// has nothing to do.
std::string g_processDir;

std::string MakeTempDir(const std::string& parent) {
    std::string templ = parent + "/ondara-test-XXXXXX";
    // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and
    // creates the folder with mode 0700.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed below " + parent);
    }
    return templ;
}

void RemoveProcessDir() {
    std::error_code ec;
    // The variable only has to exist to keep the folders; an empty value does too. The error_code
    // keeps remove_all from throwing on a file system error inside an exit handler.
    if (!g_processDir.empty() && std::getenv("ONDARA_KEEP_TEST_DIRS") == nullptr) {
        std::filesystem::remove_all(g_processDir, ec);
    }
}

} // namespace

bool RunIp(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    // The pointers refer to the strings in args, which must not change from here until the spawn.
    // The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (std::string& word : args) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    return ::posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// A test that starts the program gets the ports the program binds before it reads its context
// (file serving on 2500) to itself: in a network of its own where it may make one (as root),
// else by holding the machine's lock of those ports while it runs. Before any thread, so every
// thread and child is in that network. The network has a card besides the loopback, as a
// machine has: the program takes a machine without one for a fault.
void TakeOwnNetwork() {
    // An empty result means the process is now in its private network; otherwise the lock below
    // takes its place.
    if (EnterPrivateNetwork().empty()) {
        // veth cards come in pairs, and one end has a carrier only while its peer is up as well,
        // so both are brought up.
        if (!RunIp({"link", "add", "card0", "type", "veth", "peer", "name", "card1"}) ||
            !RunIp({"addr", "add", "10.98.0.1/24", "dev", "card0"}) ||
            !RunIp({"link", "set", "card0", "up"}) || !RunIp({"link", "set", "card1", "up"})) {
            throw std::runtime_error("cannot make a card in the test's network (ip, from iproute2)");
        }
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string lock = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") +
                             "/ondara-tests-default-ports-" + std::to_string(::getuid()) + ".lock";
    // Held, never closed, until the process ends.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + lock);
    }
    // Waits as long as another process holds the lock. A signal only interrupts the wait, so it is
    // taken up again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot lock " + lock);
        }
    }
}

} // namespace

const std::string& ProcessTempDir() {
    return g_processDir;
}

void IsolateProcessEnvironment() {
    if (!g_processDir.empty()) {
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    g_processDir = MakeTempDir(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    for (const char* sub : {"/home", "/config", "/xdg", "/run", "/work"}) {
        std::filesystem::create_directories(g_processDir + sub);
    }
    // The XDG base directory rules ask for a runtime folder that its owner alone can access.
    std::filesystem::permissions(g_processDir + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("HOME", (g_processDir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_processDir + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (g_processDir + "/xdg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_processDir + "/run").c_str(), 1);
    if (chdir((g_processDir + "/work").c_str()) != 0) {
        throw std::runtime_error("chdir to the test folder failed");
    }
    // Runs on a normal exit only. The children that test_net.cpp forks leave through _exit, so
    // they do not remove the folder under their parent.
    std::atexit(RemoveProcessDir);
    if (std::getenv("ONDARA_TEST_OWN_NETWORK") != nullptr) {
        TakeOwnNetwork();
    }
}

TempDir::TempDir() : m_path(MakeTempDir(g_processDir.empty() ? "/tmp" : g_processDir)) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    // Copied before the change, since setenv may invalidate the pointer getenv gave. An m_old left
    // empty means the variable was unset, which differs from set to an empty string.
    if (const char* old = std::getenv(name)) {
        m_old = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

platform::NetworkRights& OwnRights() {
    static platform::NeverDestroyed<platform::OwnNetworkRights> rights;
    return *rights;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    // Throws when the folder cannot be opened. The iterator's order is unspecified, hence the
    // sort.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ondara::test
