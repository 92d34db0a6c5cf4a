/*
 * Moves bytes over non-blocking sockets until the requested count is done or a limit ends the
 * transfer. Reads and writes try the system call first and go to poll only when it would block;
 * both paths ask the same function whether a stop or deadline has been reached. Nothing is kept
 * between calls. The descriptors must be non-blocking, as those connected here are, because a
 * blocking recv or send would not notice the limits.
 */
#include "platform/rpc/socket_io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::platform::rpc {

namespace {

// Rounds up, so 0.4 ms left gives 1 and not 0, which would make poll spin until the deadline. The
// cap keeps the value within an int; a longer wait just goes round the caller's loop again.
int RemainingMs(IoClock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - IoClock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Asks without waiting and reads nothing, so an event stays set for every other thread that looks
// at it. A failed poll counts as not readable.
bool Readable(int fd) {
    pollfd probe{fd, POLLIN, 0};
    return ::poll(&probe, 1, 0) > 0;
}

// What the limits allow at this moment.
struct Allowance {
    IoResult verdict = IoResult::kOk; // anything else ends the transfer
    bool stopping = false;            // the stop event is set; the stop's deadline may remain
    std::optional<IoClock::time_point> until;
};

// A call's own stop wins over everything and ends the transfer at once. The server's stop can only
// shorten the time: with 5 s left and a stop deadline 2 s away, `until` is 2 s away, and running
// out then reports kStopped, not kTimeout.
Allowance AllowanceNow(const IoLimits& limits) {
    Allowance allowance;
    if (limits.callStopFd >= 0 && Readable(limits.callStopFd)) {
        allowance.verdict = IoResult::kStopped;
        return allowance;
    }
    allowance.until = limits.deadline;
    if (limits.stopFd >= 0 && Readable(limits.stopFd)) {
        allowance.stopping = true;
        if (limits.stopDeadlineNs == nullptr) {
            allowance.verdict = IoResult::kStopped;
            return allowance;
        }
        // The deadline has to be stored before the stop event is set: a value still 0 is the
        // clock's epoch, and the transfer would end at once.
        const IoClock::time_point end{std::chrono::nanoseconds(limits.stopDeadlineNs->load())};
        if (!allowance.until || end < *allowance.until) {
            allowance.until = end;
        }
    }
    if (allowance.until && IoClock::now() >= *allowance.until) {
        allowance.verdict = allowance.stopping ? IoResult::kStopped : IoResult::kTimeout;
    }
    return allowance;
}

// Waits until `fd` is ready for `events`.
IoResult WaitFor(int fd, short events, const IoLimits& limits) {
    for (;;) {
        const Allowance allowance = AllowanceNow(limits);
        if (allowance.verdict != IoResult::kOk) {
            return allowance.verdict;
        }
        pollfd fds[3] = {{fd, events, 0}};
        nfds_t count = 1;
        // A stop event already seen stays readable, so polling it again would return immediately
        // and turn the rest of the wait into a busy loop.
        if (limits.stopFd >= 0 && !allowance.stopping) {
            fds[count++] = {limits.stopFd, POLLIN, 0};
        }
        if (limits.callStopFd >= 0) {
            fds[count++] = {limits.callStopFd, POLLIN, 0};
        }
        const int timeout = allowance.until ? RemainingMs(*allowance.until) : 60'000;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IoResult::kError;
        }
        // Errors and hang-ups count as ready too; the caller's next system call on the socket
        // finds out which it was.
        if (fds[0].revents != 0) {
            return IoResult::kOk;
        }
        // Timeouts and stop signals are looked at again at the top of the loop.
    }
}

} // namespace

// With minimum and capacity equal, no byte beyond `count` is taken from the socket.
IoResult ReadExact(int fd, void* buffer, std::size_t count, const IoLimits& limits) {
    ReadCount read;
    return ReadAtLeast(fd, buffer, count, count, limits, read);
}

// Takes whatever has arrived, up to `capacity`: with minimum 16 and capacity 4096, receives of 10
// and 300 bytes end it with 310. `capacity` must not be below `minimum`, or recv is asked for 0
// bytes and its 0 reads as a closed connection. `count` is added to, not reset, and is right on
// failure as well.
IoResult ReadAtLeast(int fd, void* buffer, std::size_t minimum, std::size_t capacity, const IoLimits& limits,
                     ReadCount& count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < minimum) {
        // A peer that keeps sending never lets recv block: the limits are looked at here too.
        if (const IoResult allowed = AllowanceNow(limits).verdict; allowed != IoResult::kOk) {
            return allowed;
        }
        const ssize_t n = ::recv(fd, bytes + done, capacity - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            count.bytes += static_cast<std::size_t>(n);
            ++count.receives;
            continue;
        }
        if (n == 0) {
            return IoResult::kClosed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return IoResult::kError;
        }
        const IoResult waited = WaitFor(fd, POLLIN, limits);
        if (waited != IoResult::kOk) {
            return waited;
        }
    }
    return IoResult::kOk;
}

IoResult WriteAll(int fd, const void* buffer, std::size_t count, const IoLimits& limits) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (const IoResult allowed = AllowanceNow(limits).verdict; allowed != IoResult::kOk) {
            return allowed;
        }
        // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by
        // default kills the process; here it becomes kError.
        const ssize_t n = ::send(fd, bytes + done, count - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return IoResult::kError;
        }
        const IoResult waited = WaitFor(fd, POLLOUT, limits);
        if (waited != IoResult::kOk) {
            return waited;
        }
    }
    return IoResult::kOk;
}

// Takes only numeric addresses, so no name lookup can block outside the limits. `socket` is
// replaced only on success; on failure the new descriptor is closed on return.
IoResult ConnectNumeric(const std::string& host, std::uint16_t port, UniqueFd& socket,
                        const IoLimits& limits) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        return IoResult::kError;
    }
    UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return IoResult::kError;
    }
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS) {
            return IoResult::kError;
        }
        const IoResult waited = WaitFor(fd.Get(), POLLOUT, limits);
        if (waited != IoResult::kOk) {
            return waited;
        }
        // Writable means only that the connection attempt has ended; SO_ERROR tells whether it
        // succeeded or, for example, was refused.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return IoResult::kError;
        }
    }
    socket = std::move(fd);
    return IoResult::kOk;
}

} // namespace ondara::platform::rpc
