#include "platform/program_start.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

// The descriptor the report of a failed exec goes through once the others are closed.
constexpr int kReportFd = 3;
// Descriptors closed one by one at most, where neither close_range nor /proc can tell the open ones:
// the kernel's default ceiling of any descriptor limit (fs.nr_open).
constexpr rlim_t kBlindCloseLimit = rlim_t{1} << 20;

// Closes every descriptor from `first` on, from the list of the open ones in /proc/self/fd: read
// with getdents64 itself, as opendir allocates. False when /proc does not tell.
bool CloseListedFrom(int first) {
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    alignas(8) char entries[4096];
    long length = 0;
    // Closing an entry already listed moves none of the next ones.
    while ((length = ::syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            if (entry->d_reclen == 0) {
                ::close(folder);
                return false;
            }
            at += entry->d_reclen;
            long fd = 0;
            const char* digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9' && fd <= INT_MAX; ++digit) {
                fd = fd * 10 + (*digit - '0');
            }
            // "." and ".." are no number.
            if (*digit == '\0' && digit != entry->d_name && fd >= first && fd <= INT_MAX && fd != folder) {
                ::close(static_cast<int>(fd));
            }
        }
    }
    ::close(folder);
    return length == 0;
}

// Only the standard streams go to the started program: whatever else this process holds, or was
// handed without close-on-exec by whoever started it, is not the program's business. Returns the
// descriptor the report of a failed exec goes through then, or -1 with errno. Marked to close at
// the exec where the kernel can (5.11); else the report moves to descriptor 3, kept close-on-exec,
// and the others above it are closed: at once (5.9), or those /proc lists; else one by one, up to
// the larger descriptor limit (a bounded count), as nothing tells which are open.
int CloseAboveStandardStreams(int reportFd) {
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) {
        return reportFd;
    }
    if (reportFd != kReportFd && ::dup3(reportFd, kReportFd, O_CLOEXEC) < 0) {
        return -1;
    }
    if (::syscall(SYS_close_range, kReportFd + 1u, ~0u, 0u) == 0 || CloseListedFrom(kReportFd + 1)) {
        return kReportFd;
    }
    struct rlimit limit {};
    rlim_t last = kBlindCloseLimit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        rlim_t larger = limit.rlim_cur;
        if (limit.rlim_max != RLIM_INFINITY) {
            larger = std::max(larger, limit.rlim_max);
        }
        if (larger != RLIM_INFINITY) {
            last = std::min<rlim_t>(larger, kBlindCloseLimit);
        }
    }
    for (rlim_t fd = kReportFd + 1; fd < last; ++fd) {
        ::close(static_cast<int>(fd));
    }
    return kReportFd;
}

// In the started program's process, between fork and exec: only system calls.
[[noreturn]] void Exec(const char* path, char** argv, char** envp, int reportFd) {
    Report report{0, -1};
    if (const int kept = CloseAboveStandardStreams(reportFd); kept < 0) {
        report.error = errno;
    } else {
        reportFd = kept;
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

namespace {

// Every signal blocked from before a fork until `Restore`: no handler of this process runs in the
// child before it has set every signal back to its default (the child opens its mask then).
class SignalsBlocked final {
public:
    SignalsBlocked() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_before);
    }
    ~SignalsBlocked() { Restore(); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

    void Restore() {
        if (!m_restored) {
            m_restored = true;
            ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
        }
    }

private:
    sigset_t m_before{};
    bool m_restored = false;
};

// Reads one report; false at the pipe's end (the exec closed it) or on a short read.
bool ReadReport(int fd, Report& report) {
    ssize_t got = 0;
    while ((got = ::read(fd, &report, sizeof report)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof report);
}

// The one start of both kinds: detached through a go-between in a new session, or as this
// process's child.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, bool detached) {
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
    SignalsBlocked blocked;
    const pid_t forked = ::fork();
    if (forked == 0) {
        if (!detached) {
            Exec(argv[0], argv.data(), envp.data(), writing.Get());
        }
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
    const int forkError = errno;
    blocked.Restore();
    if (forked < 0) {
        errno = forkError;
        return -1;
    }
    writing.Reset();
    int status = 0;
    Report first{ECHILD, -1};
    if (detached) {
        while (::waitpid(forked, &status, 0) < 0 && errno == EINTR) {
        }
        // The pid first; then, until the exec closes the pipe, the report of a start that failed.
        if (!ReadReport(reading.Get(), first)) {
            first.error = ECHILD;
        }
    } else {
        first = {0, forked};
    }
    if (first.error == 0) {
        Report failed{0, -1};
        if (ReadReport(reading.Get(), failed)) {
            first.error = failed.error != 0 ? failed.error : ECHILD;
        }
    }
    if (first.error != 0) {
        if (!detached) {
            while (::waitpid(forked, &status, 0) < 0 && errno == EINTR) {
            }
        }
        errno = first.error;
        return -1;
    }
    return first.pid;
}

} // namespace

pid_t StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return StartProgram(program, arguments, true);
}

pid_t StartChildProgram(const std::string& program, const std::vector<std::string>& arguments) {
    return StartProgram(program, arguments, false);
}

} // namespace ondara::platform
