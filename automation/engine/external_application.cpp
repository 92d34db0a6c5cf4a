/*
 * Splits a command line, starts the program as a child and blocks the calling thread until the
 * child ends or the abandon flag is set. LaunchExternalApplication runs the steps in order, and
 * the wait status reaches ExitCodeOf only after WaitForChild has seen the child end. A result of 1
 * can mean a failed start, an abandoned wait or a program that itself returned 1.
 */
#include "automation/engine/external_application.h"

#include "common/trace.h"
#include "platform/program_start.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara {
namespace {

constexpr int kCheckPeriodMs = 1000;

bool Abandoned(const std::atomic<bool>* abandon) {
    return abandon != nullptr && abandon->load();
}

std::uint32_t ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        // A program killed by signal 9 reports 137.
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return 1;
}

// Waits for the child's end, looking at the shut-down flag at least once a second.
bool WaitForChild(pid_t pid, int& status, const std::atomic<bool>* abandon) {
    // The descriptor becomes readable when the child ends, which wakes the poll at once. Where
    // pidfd_open fails, the loop checks every 100 ms instead.
    const platform::UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        // The child is checked before the flag, so one that has already ended still delivers its
        // exit code during a shut-down.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return done == pid;
        }
        if (Abandoned(abandon)) {
            return false;
        }
        if (pidFd.Valid()) {
            pollfd ended{pidFd.Get(), POLLIN, 0};
            ::poll(&ended, 1, kCheckPeriodMs);
        } else {
            ::usleep(100 * 1000);
        }
    }
}

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (const char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // Marks an argument even if nothing is between the quotes, so "" yields an empty
            // argument. Quotes may open inside a word: a"b c"d becomes the single argument ab cd.
            hasArgument = true;
        } else if (!inQuotes && (c == ' ' || c == '\t')) {
            if (hasArgument) {
                arguments.push_back(std::move(current));
                // A moved-from string has no specified content, so it must be cleared before
                // reuse.
                current.clear();
                hasArgument = false;
            }
        } else {
            current.push_back(c);
            hasArgument = true;
        }
    }
    if (hasArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

std::uint32_t LaunchExternalApplication(std::string_view commandLine, const std::atomic<bool>* abandon) {
    // The trace below needs text ending in a zero byte, which a string_view does not promise.
    const std::string line(commandLine);
    const std::vector<std::string> arguments = SplitCommandLine(line);
    // Started clean, as every program the tool starts: none of the tool's signal dispositions,
    // mask or descriptors beyond the standard streams.
    const pid_t pid =
        arguments.empty()
            ? -1
            : platform::StartChildProgram(arguments[0], {arguments.begin() + 1, arguments.end()});
    // A blank command line ends here too, since its pid was set to -1 without reading
    // arguments[0].
    if (pid <= 0) {
        Trace(kTraceGeneral, "CreateProcess failed.");
        return 1;
    }
    int status = 0;
    if (!WaitForChild(pid, status, abandon)) {
        return 1;
    }
    Trace(kTraceThreads, "CreateProcess '%s' done.", line.c_str());
    return ExitCodeOf(status);
}

} // namespace ondara
