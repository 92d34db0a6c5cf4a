#include "platform/program_start.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara::platform {
namespace {

// What the started program's parent tells through the pipe: the program's pid, and the errno of
// a step that failed (the exec's own failure comes as a second report).
struct Report {
    int error;
    pid_t pid;
};

bool Executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Only the standard streams go to the started program: whatever else this process holds, or was
// handed without close-on-exec by whoever started it, is not the program's business. Marked to
// close at the exec, so the report of a failed exec still gets through.
bool CloseOnExecAboveStandardStreams() {
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) {
        return true;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    const rlim_t last = limit.rlim_cur == RLIM_INFINITY ? 65536 : limit.rlim_cur;
    for (rlim_t fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0) {
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
        }
    }
    return true;
}

// In the started program's process, between fork and exec: only system calls.
[[noreturn]] void Exec(const char* path, char** argv, char** envp, int reportFd) {
    Report report{0, -1};
    if (!CloseOnExecAboveStandardStreams()) {
        report.error = errno;
    } else {
        // What this process ignored or caught, and what the starting thread blocked, is not the
        // program's business: every signal back to its default first, then none blocked, so no
        // handler of this process runs here once the mask opens.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigemptyset(&fallback.sa_mask);
        for (int number = 1; number < NSIG; ++number) {
            if (number != SIGKILL && number != SIGSTOP) {
                ::sigaction(number, &fallback, nullptr); // the C library's own ones refuse: nothing to undo
            }
        }
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, envp);
        report.error = errno;
    }
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &report, sizeof report);
    ::_exit(127);
}

} // namespace

std::optional<std::string> FindProgram(std::string_view program, std::string_view searchPath) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string_view::npos) {
        return Executable(std::string(program)) ? std::optional<std::string>(program) : std::nullopt;
    }
    while (true) {
        const std::size_t colon = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, colon);
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + std::string(program);
            if (Executable(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        searchPath.remove_prefix(colon + 1);
    }
}

pid_t StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const char* searchPath = std::getenv("PATH");
    const std::optional<std::string> path =
        program.find('/') != std::string::npos
            ? std::optional<std::string>(program)
            : FindProgram(program, searchPath != nullptr ? searchPath : "");
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> argvTexts{*path};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    // Copied here: the child of a threaded process may not read what another thread may be changing.
    std::vector<std::string> envTexts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envTexts.emplace_back(*entry);
    }
    std::vector<char*> argv = Pointers(argvTexts);
    std::vector<char*> envp = Pointers(envTexts);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    const pid_t middle = ::fork();
    if (middle < 0) {
        return -1;
    }
    if (middle == 0) {
        // A new session, and a parent that ends at once: the program is nobody's child here.
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0) {
            Exec(argv[0], argv.data(), envp.data(), writing.Get());
        }
        const Report report{started < 0 ? errno : 0, started};
        [[maybe_unused]] const ssize_t written = ::write(writing.Get(), &report, sizeof report);
        ::_exit(0);
    }
    writing.Reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid first; then, until the exec closes the pipe, the report of a start that failed.
    Report first{ECHILD, -1};
    Report failed{0, -1};
    ssize_t got = 0;
    while ((got = ::read(reading.Get(), &first, sizeof first)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof first) && first.error == 0) {
        while ((got = ::read(reading.Get(), &failed, sizeof failed)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof failed)) {
            first.error = failed.error != 0 ? failed.error : ECHILD;
        }
    } else if (got != static_cast<ssize_t>(sizeof first)) {
        first.error = ECHILD;
    }
    if (first.error != 0) {
        errno = first.error;
        return -1;
    }
    return first.pid;
}

} // namespace ondara::platform
