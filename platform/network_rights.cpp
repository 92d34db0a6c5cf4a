/*
 * Opens raw ICMP sockets and binds low ports, first with the process's own rights and, in the
 * helper-backed variant, by asking a separate helper process when the kernel refuses. A caller
 * sends its request and queues under m_lock, then sleeps; one watcher thread reads the answers,
 * hands them out in queue order and wakes the callers. The same thread notices the helper's end,
 * reaps it and reports it. m_ended goes to true once and never back: from then on nothing more is
 * asked, and callers get the kernel's own refusal.
 */
#include "platform/network_rights.h"

#include "platform/error_report.h"
#include "platform/rights_wire.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace ondara::platform {

namespace {

int IcmpProtocol(int family) {
    return family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
}

UniqueFd PlainRawIcmp(int family, int& error) {
    UniqueFd fd(::socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IcmpProtocol(family)));
    error = fd.Valid() ? 0 : errno;
    return fd;
}

int PlainBind(int fd, const sockaddr* address, socklen_t length) {
    return ::bind(fd, address, length) == 0 ? 0 : errno;
}

// Once, from the thread that reaped the helper: the trace and stderr.
void SayEnd(const std::string& how) {
    ReportError("Rights:the rights helper has gone (%s); the program runs without its network rights",
                how.c_str());
    std::fprintf(stderr, "%s: runs without its network rights from now on: the rights helper has gone (%s)\n",
                 program_invocation_short_name, how.c_str());
}

} // namespace

// The port in host byte order, or -1 for a null address, a family other than IPv4 and IPv6, or a
// length too short for its family.
int PortOf(const sockaddr* address, socklen_t length) {
    if (address == nullptr) {
        return -1;
    }
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    }
    if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    }
    return -1;
}

bool RawIcmpWantsRight(int error) {
    return error == EPERM || error == EACCES;
}

// Port 0 asks the kernel to pick a port and needs no right, so it is left out: EACCES on 443 or
// 1023 gives true, on 0 or 1024 false. EACCES for a Unix-domain address gives false too, as PortOf
// returns -1.
bool BindWantsRight(int error, const sockaddr* address, socklen_t length) {
    const int port = PortOf(address, length);
    return error == EACCES && port > 0 && port < 1024;
}

UniqueFd OwnNetworkRights::OpenRawIcmp(int family, int& error) {
    return PlainRawIcmp(family, error);
}

int OwnNetworkRights::Bind(int fd, const sockaddr* address, socklen_t length) {
    return PlainBind(fd, address, length);
}

bool OwnNetworkRights::Held() const {
    return Lack(NetworkRight::kRawIcmp) == RightsLack::kNone;
}

// An effective uid of 0 counts as holding the right without a look at the capabilities; a failed
// capget counts as not holding it. Version 3 of the call fills two 32-bit words, hence the array:
// CAP_NET_RAW is 13, so it is bit 13 of word 0.
RightsLack OwnNetworkRights::Lack(NetworkRight right) const {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    const int capability = right == NetworkRight::kRawIcmp ? CAP_NET_RAW : CAP_NET_BIND_SERVICE;
    const bool held =
        ::geteuid() == 0 || (::syscall(SYS_capget, &header, data) == 0 &&
                             (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0);
    return held ? RightsLack::kNone : RightsLack::kNeverGiven;
}

// Without a valid channel and process the object starts out ended: no thread, no message, and each
// request gets only the plain attempt.
HelperNetworkRights::HelperNetworkRights(RightsHelper helper) : m_helper(std::move(helper)) {
    if (!m_helper.channel.Valid() || !m_helper.process.Valid()) {
        m_ended.store(true);
        return;
    }
    std::string problem;
    if (::fcntl(m_helper.channel.Get(), F_SETFL, O_NONBLOCK) != 0) {
        problem = std::string("it could not be watched: ") + std::strerror(errno);
    } else {
        try {
            // The thread works on this object, so it starts only once m_helper is in place, and
            // the destructor must join it.
            m_watcher = std::thread([this] { Watch(); });
        } catch (const std::system_error& e) {
            problem = std::string("it could not be watched: ") + e.what();
        }
    }
    if (!problem.empty()) {
        // Unwatched, its end would go unnoticed: the run does without it from the start.
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            StopAskingLocked(problem, true);
        }
        // Reap takes m_lock itself, so the lock above has to be released first. It returns because
        // the helper has just been sent SIGKILL.
        SayEnd(Reap());
    }
}

HelperNetworkRights::~HelperNetworkRights() {
    if (!m_watcher.joinable()) {
        return;
    }
    // Set before the kill: the watcher wakes as soon as the helper dies, and would otherwise
    // report an end that was asked for.
    m_closing.store(true);
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        StopAskingLocked({}, true);
    }
    // The kill makes the pidfd readable, which takes the watcher out of its loop to reap the
    // helper, so the join comes back.
    m_watcher.join();
}

UniqueFd HelperNetworkRights::OpenRawIcmp(int family, int& error) {
    UniqueFd fd = PlainRawIcmp(family, error);
    if (fd.Valid() || !RawIcmpWantsRight(error) || (family != AF_INET && family != AF_INET6)) {
        return fd;
    }
    if (!m_helper.rawIcmp) {
        return fd;
    }
    UniqueFd received;
    const int answer = Ask(kRightsRawIcmp, family, nullptr, 0, -1, &received);
    if (answer == 0 && received.Valid()) {
        error = 0;
        return received;
    }
    // With no answer (-1), or a 0 that brought no descriptor, `error` keeps the EPERM or EACCES of
    // the plain attempt.
    if (answer > 0) {
        error = answer;
    }
    return UniqueFd();
}

int HelperNetworkRights::Bind(int fd, const sockaddr* address, socklen_t length) {
    const int error = PlainBind(fd, address, length);
    if (!BindWantsRight(error, address, length) || !m_helper.lowPorts) {
        return error;
    }
    const int answer = Ask(kRightsBind, address->sa_family, address, length, fd, nullptr);
    // 0 is success and a positive value the helper's errno; -1 means nobody answered, and the
    // caller sees its own EACCES.
    return answer >= 0 ? answer : error;
}

bool HelperNetworkRights::Held() const {
    return m_helper.rawIcmp && m_helper.lowPorts && !m_ended.load(std::memory_order_acquire);
}

// A right the helper was not given is reported as never given even after the helper has ended.
RightsLack HelperNetworkRights::Lack(NetworkRight right) const {
    if (!(right == NetworkRight::kRawIcmp ? m_helper.rawIcmp : m_helper.lowPorts)) {
        return RightsLack::kNeverGiven;
    }
    return m_ended.load(std::memory_order_acquire) ? RightsLack::kHelperEnded : RightsLack::kNone;
}

// Returns the helper's answer (0 or an errno), EINVAL for an address that does not fit the
// request, or -1 when no answer came. Blocks the caller for up to kAnswerBound.
int HelperNetworkRights::Ask(std::uint32_t kind, int family, const sockaddr* address, socklen_t length,
                             int sentFd, UniqueFd* received) {
    RightsRequest request;
    request.kind = kind;
    request.family = family;
    if (address != nullptr) {
        if (length > static_cast<socklen_t>(sizeof request.address)) {
            return EINVAL;
        }
        std::memcpy(&request.address, address, length);
        request.addressLength = length;
    }
    Waiting waiting;
    waiting.kind = kind;
    // Sending and queueing happen under one hold of the lock, so the queue has the order of the
    // requests on the channel. Answers are matched by that order; two threads interleaving here
    // could get each other's.
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_ended.load()) {
        return -1;
    }
    // The channel does not block: a helper that reads nothing more fills it at worst.
    if (!SendRightsMessage(m_helper.channel.Get(), &request, sizeof request, sentFd)) {
        StopAskingLocked(std::string("a request could not be sent to it: ") + std::strerror(errno), true);
        return -1;
    }
    m_waiting.push_back(&waiting);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    // Every way out leaves `waiting` out of m_waiting: answered, or all dropped by the end.
    if (!m_answered.wait_until(hold, deadline, [&] { return waiting.answered || m_ended.load(); })) {
        // One timeout gives up the helper for all callers: an answer carries no mark of its
        // request beyond the kind, so a late one could be taken for the next caller's.
        StopAskingLocked("it did not answer within " + std::to_string(kAnswerBound.count() / 1000) + " s",
                         true);
        return -1;
    }
    // Woken by the end, not by an answer. An answer delivered just before the end still counts.
    if (!waiting.answered) {
        return -1;
    }
    if (received != nullptr) {
        *received = std::move(waiting.fd);
    }
    return waiting.answer;
}

// Needs m_lock held and may be called repeatedly: the waiters are dropped once, the first
// non-empty reason stays, and the kill is sent once. A later call can add what an earlier one left
// out, as when a closed channel first stops the asking and only later leads to the kill.
void HelperNetworkRights::StopAskingLocked(const std::string& reason, bool end) {
    if (!m_ended.exchange(true)) {
        m_waiting.clear();
        m_answered.notify_all();
    }
    if (m_endReason.empty()) {
        m_endReason = reason;
    }
    if (end && !m_killed) {
        // Nobody but the watcher reaps the helper: until it does, the pidfd names the helper still.
        m_killed = true;
        ::syscall(SYS_pidfd_send_signal, m_helper.process.Get(), SIGKILL, nullptr, 0);
    }
}

// Runs on m_watcher until the helper's process ends or poll fails. The channel may go earlier; the
// loop then goes on waiting for the process alone.
void HelperNetworkRights::Watch() {
    pollfd watched[2] = {{m_helper.channel.Get(), POLLIN, 0}, {m_helper.process.Get(), POLLIN, 0}};
    // A helper that closed its channel is given the bound to end by itself, with its own status.
    std::optional<std::chrono::steady_clock::time_point> endAt;
    for (;;) {
        int timeoutMs = -1;
        if (endAt) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*endAt - std::chrono::steady_clock::now());
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on 0; held at 0 or
            // above, as a negative timeout would make poll wait without limit.
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = ::poll(watched, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            const std::lock_guard<std::mutex> hold(m_lock);
            StopAskingLocked(std::string("it could not be watched: ") + std::strerror(errno), true);
            break;
        }
        if (ready > 0 && watched[1].revents != 0) {
            break; // it ended
        }
        if (ready > 0 && watched[0].revents != 0) {
            const ChannelState state = TakeAnswers(watched[0].revents);
            if (state != ChannelState::kOpen) {
                // poll skips a negative descriptor; a closed channel left in would wake it again
                // at once, over and over.
                watched[0].fd = -1;
                const std::lock_guard<std::mutex> hold(m_lock);
                if (state == ChannelState::kBroken) {
                    StopAskingLocked("it answered what was not asked", true);
                } else {
                    // No reason is given, so that Reap can report the helper's own exit status if
                    // it ends within the bound.
                    StopAskingLocked({}, false);
                    endAt = std::chrono::steady_clock::now() + kAnswerBound;
                }
            }
        }
        if (endAt && std::chrono::steady_clock::now() >= *endAt) {
            // Cleared so that poll waits without limit again, now for the killed process to end.
            endAt.reset();
            const std::lock_guard<std::mutex> hold(m_lock);
            StopAskingLocked("it closed its channel", true);
        }
        if (watched[0].fd >= 0 && m_ended.load()) {
            watched[0].fd = -1; // ended by a request: its answers are no one's
        }
    }
    {
        // When the helper simply died, this is what wakes the callers still waiting, before Reap.
        const std::lock_guard<std::mutex> hold(m_lock);
        StopAskingLocked({}, false);
    }
    const std::string how = Reap();
    if (!m_closing.load()) {
        SayEnd(how);
    }
}

// Reads until the channel is empty, taking the lock anew for each message. An empty channel counts
// as closed only when poll also reported a hang-up or an error.
HelperNetworkRights::ChannelState HelperNetworkRights::TakeAnswers(short revents) {
    for (;;) {
        RightsAnswer answer;
        const ReceivedRightsMessage reply =
            ReceiveRightsMessage(m_helper.channel.Get(), &answer, sizeof answer, MSG_DONTWAIT);
        const ssize_t got = reply.size;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return (revents & (POLLHUP | POLLERR)) != 0 ? ChannelState::kClosed : ChannelState::kOpen;
        }
        if (got < 0 || (got == 0 && (revents & POLLHUP) != 0)) {
            return ChannelState::kClosed;
        }
        // An answer carries one descriptor at the most.
        UniqueFd fd(reply.fdCount > 0 ? reply.fds[0] : -1);
        // Descriptors beyond the first would stay open in this process; the first belongs to `fd`,
        // which closes it on each early return below.
        for (std::size_t i = 1; i < reply.fdCount; ++i) {
            ::close(reply.fds[i]);
        }
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_ended.load()) {
            return ChannelState::kOpen; // a late answer: its request has gone
        }
        // An answer must have the exact size, be untruncated and fit the oldest request: a bind
        // answer while a raw ICMP request is at the front breaks the channel.
        if (got != static_cast<ssize_t>(sizeof answer) || (reply.flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
            reply.fdCount > 1 || m_waiting.empty() || m_waiting.front()->kind != answer.kind) {
            return ChannelState::kBroken;
        }
        // Points into the stack frame of a caller blocked in Ask, which cannot return before it
        // gets m_lock back; it must not be used after the lock is released.
        Waiting* waiting = m_waiting.front();
        m_waiting.pop_front();
        waiting->answered = true;
        waiting->answer = answer.error;
        waiting->fd = std::move(fd);
        // All waiters share one condition variable, so waking just one could pick a caller whose
        // answer has not come.
        m_answered.notify_all();
    }
}

// Waits without limit for the helper to end, collects its status and says how it went. Must be
// called without m_lock, and once, as the pid is free for reuse afterwards.
std::string HelperNetworkRights::Reap() {
    pollfd ended{m_helper.process.Get(), POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    siginfo_t info{};
    int rc = -1;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(m_helper.pid), &info, WEXITED);
    } while (rc < 0 && errno == EINTR);
    std::string how;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        how = m_endReason;
    }
    // A recorded reason comes before the status, which after a kill from here would only say
    // SIGKILL.
    if (!how.empty()) {
        return how;
    }
    if (rc != 0) {
        return "it ended"; // reaped by the kernel: its program ignores SIGCHLD
    }
    if (info.si_code == CLD_EXITED) {
        return "it ended with status " + std::to_string(info.si_status);
    }
    // The name comes without its prefix: signal 11 gives "SEGV" and so "it was ended by SIGSEGV".
    // A signal without a name gives null and is shown by number.
    const char* name = ::sigabbrev_np(info.si_status);
    return name != nullptr ? std::string("it was ended by SIG") + name
                           : "it was ended by signal " + std::to_string(info.si_status);
}

} // namespace ondara::platform
