/*
 * Wraps poll, send and the socket options for both ends of a file transfer. WaitSocket is the
 * base: it turns one poll into an outcome plus the raw event bits, and PauseUnlessWoken reuses it
 * as a sleep that can be interrupted. Callers pass the event bits on to ClosedEvent, EventsOf or
 * TraceEvents to interpret them.
 */
#include "main_program/remote/file_transfer_socket.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {

WaitResult WaitSocket(int fd, short events, std::uint32_t timeoutMs, int wakeFd) {
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    int rc;
    do {
        rc = poll(fds, count, static_cast<int>(timeoutMs));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return WaitResult{WaitOutcome::Failed, 0, errno};
    }
    // Tested before the socket's own result, so a wake-up wins when both are ready. The socket's
    // events are still handed back.
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
        return WaitResult{WaitOutcome::Woken, fds[0].revents, 0};
    }
    if (rc == 0) {
        return WaitResult{WaitOutcome::Timeout, 0, 0};
    }
    // poll reports a descriptor that is not open through this bit and not through its return
    // value, so it is turned into a failure with EBADF here.
    if ((fds[0].revents & POLLNVAL) != 0) {
        return WaitResult{WaitOutcome::Failed, fds[0].revents, EBADF};
    }
    return WaitResult{WaitOutcome::Ready, fds[0].revents, 0};
}

bool PauseUnlessWoken(std::uint32_t timeoutMs, int wakeFd) {
    if (wakeFd < 0) {
        usleep(timeoutMs * 1000u);
        return false;
    }
    // The wake-up descriptor takes the place of the socket, so Ready means woken; a timeout or a
    // failed wait both give false.
    return WaitSocket(wakeFd, POLLIN, timeoutMs, -1).outcome == WaitOutcome::Ready;
}

bool ClosedEvent(short revents) {
    // poll reports these two bits even when the caller did not ask for them in events.
    return (revents & (POLLHUP | POLLERR)) != 0;
}

NetworkEvents EventsOf(int fd, short revents) {
    NetworkEvents events;
    events.read = (revents & POLLIN) != 0;
    events.write = (revents & POLLOUT) != 0;
    events.close = ClosedEvent(revents);
    if ((revents & POLLERR) != 0) {
        int error = 0;
        socklen_t length = sizeof(error);
        // Reading SO_ERROR also clears it, so a second call for the same error would find 0.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0) {
            events.closeError = error;
        }
    }
    return events;
}

void TraceEvents(int fd, short revents) {
    if (revents != 0) {
        TraceNetworkEventErrors(EventsOf(fd, revents));
    }
}

int ApplyBufferSizes(int fd, int sendSize, int receiveSize, int* failedOption) {
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof(sendSize)) != 0) {
        *failedOption = SO_SNDBUF;
        return errno;
    }
    // When this one fails, the send size set above stays in effect.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveSize, sizeof(receiveSize)) != 0) {
        *failedOption = SO_RCVBUF;
        return errno;
    }
    return 0;
}

int SendSome(int fd, const void* data, std::size_t size, std::size_t* sent) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (*sent < size) {
        // Continues after what has already gone: with 3000 of 8192 bytes sent, the next call
        // offers 5192 from offset 3000. After EAGAIN the caller can therefore call again with the
        // same counter. MSG_NOSIGNAL makes a closed connection return EPIPE instead of raising
        // SIGPIPE.
        const ssize_t n = send(fd, bytes + *sent, size - *sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        *sent += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace ondara
