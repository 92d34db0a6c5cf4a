/*
 * Walks /proc to find the caller's running processes by executable file name, and ends one of them
 * on request. Each candidate is pinned with a process descriptor first; then its owner, executable
 * name and marker folder are read, and a last check that the pinned process still runs ties those
 * reads to it. FindInstanceProcesses adds the holder of an instance marker, which the walk may
 * have been unable to read. KillTask repeats the ownership and name checks, then signals through
 * the stored descriptor, not through the bare pid.
 */
#include "common/process_find.h"

#include "platform/instance_socket.h"
#include "platform/process_handle.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ondara {
namespace {

// The whole name must be one number above zero: "1234" gives 1234, while "self", "12a" and "0" are
// refused, as is a number too large for pid_t.
bool ParsePid(const char* text, pid_t& pid) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), pid);
    return error == std::errc() && end == view.data() + view.size() && pid > 0;
}

// A file of /proc/PID, up to a bound (an environment is rarely more than a few pages).
std::string ProcFile(pid_t pid, const char* name) {
    constexpr std::size_t kMaxSize = 1 << 20;
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    std::string text;
    char block[4096];
    // A short last block sets the stream's fail state, but gcount() still counts its bytes, so
    // they are kept and the next round ends the loop. A file that cannot be opened counts zero at
    // once and gives an empty text.
    while (text.size() < kMaxSize && in.read(block, sizeof block).gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

bool RealUidOf(pid_t pid, uid_t& uid) {
    std::istringstream status(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            unsigned long value = 0;
            const char* begin = line.c_str() + 4;
            // from_chars skips no white space, so the tab after "Uid:" is stepped over here.
            // Parsing stops after the first id on the line, the real one.
            while (*begin == ' ' || *begin == '\t') {
                ++begin;
            }
            const auto [end, error] = std::from_chars(begin, line.c_str() + line.size(), value);
            if (error != std::errc() || end == begin) {
                return false;
            }
            uid = static_cast<uid_t>(value);
            return true;
        }
    }
    return false;
}

// The folder of the instance markers the process uses, from the environment it was started with;
// empty when that cannot be read.
std::string MarkerFolderOf(pid_t pid) {
    const std::string environment = ProcFile(pid, "environ");
    if (environment.empty()) {
        return {};
    }
    // Optional keeps an unset variable, passed on as nullptr, apart from one that is set but
    // empty.
    std::optional<std::string> runtimeDir;
    std::optional<std::string> tmpDir;
    std::istringstream variables(environment);
    std::string variable;
    // Entries in environ are separated by zero bytes, so a value that contains a newline stays
    // whole.
    while (std::getline(variables, variable, '\0')) {
        if (variable.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
            runtimeDir = variable.substr(std::strlen("XDG_RUNTIME_DIR="));
        } else if (variable.rfind("TMPDIR=", 0) == 0) {
            tmpDir = variable.substr(std::strlen("TMPDIR="));
        }
    }
    return platform::InstanceSocket::FolderFor(runtimeDir ? runtimeDir->c_str() : nullptr,
                                               tmpDir ? tmpDir->c_str() : nullptr);
}

// The same folder by name ("/run/user/0/" and "/run/user/0" are one); nothing on disk is looked at.
bool SameFolder(const std::string& a, const std::string& b) {
    auto normal = [](const std::string& path) {
        std::string text = std::filesystem::path(path).lexically_normal().string();
        // lexically_normal keeps a trailing slash: "/tmp/./a/" becomes "/tmp/a/", and this loop
        // makes it "/tmp/a". The size test leaves the root "/" as it is.
        while (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        return text;
    };
    return normal(a) == normal(b);
}

std::string ExecutableNameOf(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so the path is built from the returned length. A link
    // that cannot be read gives an empty name.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<std::size_t>(length));
    // A replaced executable still names its process.
    static constexpr std::string_view kDeleted = " (deleted)";
    // Linux appends this suffix to the link once the file is unlinked: "/opt/App (deleted)" is cut
    // to "/opt/App" and gives "App".
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A uid that cannot be read counts as somebody else's.
bool IsOwnProcess(pid_t pid) {
    uid_t uid = 0;
    return RealUidOf(pid, uid) && uid == ::getuid();
}

} // namespace

std::vector<FoundTask> FindTasks(std::string_view name) {
    std::vector<FoundTask> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    const std::string ownFolder =
        platform::InstanceSocket::FolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
    while (const dirent* entry = ::readdir(proc)) {
        pid_t pid = 0;
        if (!ParsePid(entry->d_name, pid)) {
            continue;
        }
        // Held before the reads, so that they are known to be of the process it names.
        platform::UniqueFd process(platform::OpenProcessHandle(pid));
        if (!process.Valid() || !IsOwnProcess(pid) || ExecutableNameOf(pid) != name) {
            continue;
        }
        const std::string folder = MarkerFolderOf(pid);
        // An unreadable environment leaves the process out. Running is tested last: if the pinned
        // process is still there, its pid was not reused during the reads above.
        if (!folder.empty() && SameFolder(folder, ownFolder) && platform::ProcessRunning(process.Get())) {
            found.push_back({pid, std::move(process), std::string(name)});
        }
    }
    ::closedir(proc);
    return found;
}

InstanceProcesses FindInstanceProcesses(std::string_view executable, std::string_view marker) {
    InstanceProcesses found{FindTasks(executable), {}};
    std::optional<platform::InstanceSocket::Holder> holder =
        platform::InstanceSocket::FindHolder(marker, found.holderMissed);
    if (!holder) {
        return found;
    }
    if (holder->uid != ::getuid()) {
        found.holderMissed =
            "its holder " + std::to_string(holder->pid) + " belongs to user " + std::to_string(holder->uid);
        return found;
    }
    // The walk and the marker can give the same process. The walk's entry is then kept, with
    // markerHolder false, so KillTask goes on checking its executable name.
    const bool known = std::any_of(found.tasks.begin(), found.tasks.end(),
                                   [&](const FoundTask& task) { return task.pid == holder->pid; });
    if (!known) {
        // The true sets markerHolder, which makes KillTask skip the name check; that check would
        // fail for a process whose exe link cannot be read.
        found.tasks.push_back({holder->pid, std::move(holder->process), std::string(executable), true});
    }
    return found;
}

std::vector<pid_t> PidsOf(const std::vector<FoundTask>& tasks) {
    std::vector<pid_t> pids;
    for (const FoundTask& task : tasks) {
        pids.push_back(task.pid);
    }
    return pids;
}

int KillTask(const FoundTask& task) {
    if (!task.process.Valid() || !IsOwnProcess(task.pid) ||
        (!task.markerHolder && ExecutableNameOf(task.pid) != task.executable)) {
        return -1;
    }
    // The checks read whatever has the pid now; the signal reaches the found process or none.
    if (::syscall(SYS_pidfd_send_signal, task.process.Get(), SIGKILL, nullptr, 0) != 0) {
        // ESRCH means the process ended after the checks, which counts as not found; other errors
        // count as a refusal.
        return errno == ESRCH ? -1 : -2;
    }
    return 0;
}

} // namespace ondara
