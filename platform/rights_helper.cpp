/*
 * Starts the helper process that keeps the network rights and hands its channel, pidfd and pid to
 * the caller. The helper's executable is first opened as a descriptor from the running program's
 * own folder, and that descriptor, not a path, is what the forked child executes. Parent and child
 * share a socket pair: the child keeps one end across the exec, and the parent waits on the other
 * for a ready message before asking the kernel which capabilities the helper holds. A start that
 * fails after the fork ends with the child killed and reaped.
 */
#include "platform/rights_helper.h"

#include "platform/program_path.h"
#include "platform/rights_wire.h"
#include "platform/trusted_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara::platform {

namespace {

// Long enough for a loaded machine; the helper answers as soon as its loader is done.
constexpr int kReadyTimeoutMs = 10000;

// Reads errno, so call it before anything else can change it.
std::string Reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

UniqueFd OpenHelperProgram(const std::string& name, bool runningOwnersToo, std::string& problem) {
    const std::string self = RunningProgramPath();
    const std::size_t slash = self.rfind('/');
    if (self.empty() || slash == std::string::npos) {
        problem = "the program's own folder is not known";
        return UniqueFd();
    }
    struct stat running {};
    // Opened through /proc, so the owner read is that of the file being executed, even if another
    // now stands at its path.
    const UniqueFd exe(::open("/proc/self/exe", O_PATH | O_CLOEXEC));
    if (!exe.Valid() || ::fstat(exe.Get(), &running) != 0) {
        problem = Reason("/proc/self/exe");
        return UniqueFd();
    }
    // "/opt/x/prog" gives "/opt/x"; "/prog" gives "/", not an empty path.
    const std::string folderPath = slash == 0 ? std::string("/") : self.substr(0, slash);
    return OpenTrustedProgram(
        folderPath, name,
        {runningOwnersToo ? std::optional<uid_t>(running.st_uid) : std::nullopt, "the program's owner"},
        problem);
}

RightsHelper StartRightsHelper(const UniqueFd& program, const std::function<bool()>& giveRights,
                               std::string& problem) {
    int pair[2] = {-1, -1};
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole answer.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        problem = Reason("socketpair");
        return {};
    }
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        problem = Reason("fork");
        return {};
    }
    if (child == 0) {
        // The helper gets its end as descriptor 3 and the standard streams, nothing else. Both are
        // moved above 4 first: with a standard stream closed, either may already be 3 or 4.
        constexpr int kProgramFd = platform::kRightsChannelFd + 1;
        const int channel = ::fcntl(theirs.Get(), F_DUPFD, kProgramFd + 1);
        const int executable = ::fcntl(program.Get(), F_DUPFD, kProgramFd + 1);
        // The order matters: dup2 leaves the channel open across the exec, the program's
        // descriptor is marked to close there, and everything above the two is closed before
        // giveRights runs. giveRights runs in the child, so what it changes in memory never
        // reaches the parent. Any failure exits and closes the channel, which the parent sees.
        if (channel < 0 || executable < 0 || ::dup2(channel, kRightsChannelFd) < 0 ||
            ::dup2(executable, kProgramFd) < 0 || ::fcntl(kProgramFd, F_SETFD, FD_CLOEXEC) != 0 ||
            ::syscall(SYS_close_range, kProgramFd + 1, ~0U, 0) != 0 || ::chdir("/") != 0 || !giveRights()) {
            ::_exit(127);
        }
        char name[] = "OndaraV2Rights";
        char* const argv[] = {name, nullptr};
        // No variable of this process reaches the helper.
        char* const envp[] = {nullptr};
        ::syscall(SYS_execveat, kProgramFd, "", argv, envp, AT_EMPTY_PATH);
        ::_exit(127);
    }
    // While this copy stayed open, a helper that died would not show as a closed channel, and the
    // poll below would wait out its timeout.
    theirs.Reset();
    // Taken at once: the child is not reaped before this process does it, so the pid is still its.
    UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    if (!process.Valid()) {
        problem = Reason("pidfd_open");
    } else {
        pollfd wait{ours.Get(), POLLIN, 0};
        int ready = -1;
        do {
            ready = ::poll(&wait, 1, kReadyTimeoutMs);
        } while (ready < 0 && errno == EINTR);
        RightsAnswer hello;
        // A closed channel gives 0 and a timeout -1; both fail the size check below.
        const ssize_t got = ready > 0 ? ::recv(ours.Get(), &hello, sizeof hello, 0) : -1;
        // What it holds once ready is what it kept: the kernel's word, not what was meant to pass.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, child};
        __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3] = {};
        const auto holds = [&held](int capability) {
            // Capabilities span two 32-bit words: CAP_NET_RAW, number 13, is bit 13 of word 0.
            return (held[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
        };
        if (got == static_cast<ssize_t>(sizeof hello) && hello.kind == kRightsReady && hello.error == 0) {
            if (::syscall(SYS_capget, &header, held) == 0 &&
                (holds(CAP_NET_RAW) || holds(CAP_NET_BIND_SERVICE))) {
                // One right is enough, and the two flags tell which. The child now belongs to the
                // caller, who has to reap it.
                return RightsHelper{std::move(ours), std::move(process), child, holds(CAP_NET_RAW),
                                    holds(CAP_NET_BIND_SERVICE)};
            }
            problem = "the rights helper holds neither right";
        } else {
            problem =
                ready == 0 ? "the rights helper did not answer" : "the rights helper ended at its start";
        }
    }
    ::kill(child, SIGKILL);
    // The kill keeps this wait short, and the reaping leaves no zombie.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}

} // namespace ondara::platform
