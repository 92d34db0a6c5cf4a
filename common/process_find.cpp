#include "common/process_find.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace ondara {
namespace {

bool ParsePid(const char* text, pid_t& pid) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), pid);
    return error == std::errc() && end == view.data() + view.size() && pid > 0;
}

bool RealUidOf(pid_t pid, uid_t& uid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            unsigned long value = 0;
            const char* begin = line.c_str() + 4;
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

std::string ExecutableNameOf(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<std::size_t>(length));
    // A replaced executable still names its process.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsOwnProcess(pid_t pid) {
    uid_t uid = 0;
    return RealUidOf(pid, uid) && uid == ::getuid();
}

} // namespace

std::vector<pid_t> FindTasks(std::string_view name) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        pid_t pid = 0;
        if (ParsePid(entry->d_name, pid) && IsOwnProcess(pid) && ExecutableNameOf(pid) == name) {
            found.push_back(pid);
        }
    }
    ::closedir(proc);
    return found;
}

int KillTask(pid_t pid) {
    if (pid <= 0 || !IsOwnProcess(pid)) {
        return -1;
    }
    if (::kill(pid, SIGKILL) != 0) {
        return errno == ESRCH ? -1 : -2;
    }
    return 0;
}

} // namespace ondara
