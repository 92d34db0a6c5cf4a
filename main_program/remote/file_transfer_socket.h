#pragma once

// Socket helpers shared by the serving and the downloading end: an owned descriptor, one bounded
// poll that a wake-up descriptor can cut short, and the events record the traces show.

#include "common/trace.h"
#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>

namespace ondara {

using FileTransferFd = platform::UniqueFd;

enum class WaitOutcome { Ready, Timeout, Failed, Woken };

struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Failed;
    short revents = 0;
    int error = 0; // errno of a failed wait
};

// Waits for `events` on fd for at most timeoutMs; wakeFd (-1: none) ends the wait when readable.
WaitResult WaitSocket(int fd, short events, std::uint32_t timeoutMs, int wakeFd);
// Sleeps timeoutMs unless wakeFd becomes readable first; true when woken.
bool PauseUnlessWoken(std::uint32_t timeoutMs, int wakeFd);

// A peer close or an error is pending on the socket.
bool ClosedEvent(short revents);
// The events record of a poll result, with the socket's pending error; traced when any bit is set.
NetworkEvents EventsOf(int fd, short revents);
void TraceEvents(int fd, short revents);

// SO_SNDBUF then SO_RCVBUF; on failure *failedOption names the option and the errno is returned.
int ApplyBufferSizes(int fd, int sendSize, int receiveSize, int* failedOption);

// A non-blocking send of everything; 0 or an errno. *sent counts what went before an EAGAIN.
int SendSome(int fd, const void* data, std::size_t size, std::size_t* sent);

} // namespace ondara
