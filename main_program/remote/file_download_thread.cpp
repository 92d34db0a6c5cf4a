/*
 * Fetches one file over TCP on a worker thread and puts it in place of the local destination only
 * once every announced byte has been written. Start runs a Transfer on the new thread: it opens
 * the destination, connects, sends the request, reads the answer and the data, commits the file
 * and acknowledges it. The steps return false on failure, which skips the rest, and End then
 * cleans up and tells the view. Abort sets a flag that is looked at between steps and an event
 * that ends the socket waits, so both are needed to stop a download promptly.
 */
#include "main_program/remote/file_download_thread.h"

#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/remote/file_transfer_socket.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/resources/strings.h"
#include "platform/atomic_file.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>

namespace ondara {
namespace {

// Chooses the text the user sees: ECONNRESET, for example, is reported as a closed connection,
// while an errno outside this list, such as ETIMEDOUT, is reported as a connection error.
bool IsConnectionClosedError(int error) {
    return error == ENETDOWN || error == ECONNABORTED || error == ECONNRESET || error == ENOTCONN ||
           error == EPIPE;
}

} // namespace

// One run of the thread: its socket, its files and the steps of the download.
class FileDownloadThread::Transfer final {
public:
    Transfer(FileDownloadThread& owner, FileDownloadParameters parameters, FileDownloadView& view)
        : m_owner(owner), m_p(std::move(parameters)), m_view(view) {}
    void Run();

private:
    const FileTransferTimings& Timings() const { return m_owner.m_options.timings; }
    int AbortFd() const { return m_owner.m_abortEvent.Fd(); }
    bool Aborted() const { return m_owner.m_abort.load(); }
    // Every failure path marks the download aborted; the partial file goes at the end.
    bool Fail() {
        // The flag is set for the download's own failures too, so DownloadAbort being true does
        // not prove that somebody pressed Stop. The constant false lets a step end with "return
        // Fail()".
        m_owner.m_abort.store(true);
        return false;
    }
    bool FailWith(int stringId) {
        ShowFileTransferBox(stringId);
        return Fail();
    }
    bool Timeout() {
        Trace(kTraceGeneral, "Ondr:FT timeout");
        return FailWith(kTextInactivityTimeout);
    }
    bool AbortOnConnectionClosed() { return FailWith(kTextConnectionClosed); }
    bool AbortOnSendError(int error);

    bool CreateDestination();
    bool Download();
    bool Connect();
    bool WaitRightToSend();
    bool SendAll(const void* data, std::size_t size, int failedWaitText);
    bool WaitReadable(const char* eventTrace);
    bool ReceiveAnswer();
    bool TakeData(const unsigned char* data, std::size_t count);
    bool FinishDestination();
    void End();

    FileDownloadThread& m_owner;
    FileDownloadParameters m_p;
    FileDownloadView& m_view;
    // Invalid until Connect creates it. The steps leave it open when they fail, because End is the
    // one place that shuts it down and closes it.
    FileTransferFd m_socket;
    platform::AtomicFileWriter m_file;
    std::uint32_t m_size = 0;
    // Never exceeds m_size: TakeData checks before it adds, and the unsigned subtraction there
    // relies on it.
    std::uint32_t m_received = 0;
    // Shared by the answer and the file data, so bytes that arrive behind the answer must be
    // handed to TakeData before the next receive overwrites them.
    unsigned char m_buffer[kFileTransferBlockSize];
};

// The flag is set before any box is shown, so DownloadAbort already reads true while the user is
// being told. FailWith sets it again, which changes nothing.
bool FileDownloadThread::Transfer::AbortOnSendError(int error) {
    m_owner.m_abort.store(true);
    Trace(kTraceGeneral, "Ondr:FT WsaSend failed cause %d", error);
    if (IsConnectionClosedError(error)) {
        return AbortOnConnectionClosed();
    }
    return FailWith(kTextConnectionError);
}

// Runs before any network step, so a destination that cannot be opened costs no connection. A
// failure here does not set the abort flag: Run simply skips the download.
bool FileDownloadThread::Transfer::CreateDestination() {
    const std::string& name = m_p.localFile;
    // The download replaces only a regular file, never a folder (nor a name ending in a slash), a
    // device, a FIFO or a kernel file: the resolver answers each with its errno.
    const int error = m_file.Open(name).error;
    if (!m_file.IsOpen()) {
        ShowFileTransferText(FormatText(LoadString(kTextCannotCreateDestination), name.c_str(), error));
        return false;
    }
    Trace(kTraceThreads, "Ondr:FT Destination file '%s' has been opened", name.c_str());
    return true;
}

// Returns true only with a connected socket. The early failures (socket, options, bind) are traced
// without a box; an unresolved host or a refused connection is also shown to the user.
bool FileDownloadThread::Transfer::Connect() {
    const int family = m_p.ipVersion == 1 ? AF_INET6 : AF_INET;
    // Non-blocking, because the waiting is left to WaitSocket, which the abort event can end. A
    // blocking connect or receive would keep the thread, and whoever joins it, until the system
    // gave up.
    m_socket.Reset(socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_socket.Valid()) {
        Trace(kTraceGeneral, "Ondr:FT Can't create TCP soket cause %d", errno);
        return Fail();
    }
    const int fd = m_socket.Get();
    Trace(kTraceThreads, "Ondr:FT TCP Socket %d created", fd);
    int failedOption = 0;
    // Done before connect, since TCP settles its window scaling during the handshake and a larger
    // receive buffer set later could not be fully used.
    if (const int error = ApplyBufferSizes(fd, m_p.sendBufferSize, m_p.receiveBufferSize, &failedOption);
        error != 0) {
        if (failedOption == SO_SNDBUF) {
            Trace(kTraceGeneral, "Ondr:FT setsockopt SO_SNDBUF for value %d failed (%d)", m_p.sendBufferSize,
                  error);
        } else {
            Trace(kTraceGeneral, "Ondr:FT setsockopt SO_RCVBUF for value %d failed (%d)",
                  m_p.receiveBufferSize, error);
        }
        return Fail();
    }
    Trace(kTraceThreads, "Ondr:FT SO options rcv %d snd %d applied on socket %d", m_p.receiveBufferSize,
          m_p.sendBufferSize, fd);
    const int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof(one)) != 0) {
        Trace(kTraceGeneral, "Ondr:FT SO_KEEPALIVE returns error %d on socket %d", errno, fd);
        return Fail();
    }

    m_view.ShowWaitCursor(true);
    m_view.EnableStop(false);
    // From here to the call of endWait the dialog shows the wait cursor and a disabled Stop. Each
    // return added in between must call it first, or the dialog stays in that state.
    auto endWait = [this] {
        m_view.EnableStop(true);
        m_view.ShowWaitCursor(false);
    };
    ResolvedAddress resolved;
    // The address must also be of the family the socket was created for, since an IPv4 socket
    // cannot connect to an IPv6 address or the reverse.
    if (!ResolveAddress(m_p.host, static_cast<std::uint32_t>(m_p.port), true, &resolved, nullptr,
                        m_p.ipVersion, m_owner.m_options.resolver) ||
        resolved.family != family) {
        // The dialog's check passed a moment ago; the host is gone now.
        Trace(kTraceGeneral, "Ondr:FT Can't resolve '%s'", m_p.host.c_str());
        endWait();
        return FailWith(kTextRemoteUnreachable);
    }
    if (family == AF_INET6) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        // The port in "any" is 0, so the system picks a free local port.
        if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
            Trace(kTraceGeneral, "Ondr:Can't bind IPv6 TCP socket cause %d", errno);
            endWait();
            return Fail();
        }
        auto* a = reinterpret_cast<sockaddr_in6*>(&resolved.address);
        a->sin6_port = htons(static_cast<std::uint16_t>(m_p.port));
        a->sin6_flowinfo = 0;
        a->sin6_scope_id = 0;
    } else {
        reinterpret_cast<sockaddr_in*>(&resolved.address)->sin_port =
            htons(static_cast<std::uint16_t>(m_p.port));
    }

    // Bounded, and ended by a shut-down: the system's own connect time-out is far longer.
    int error = 0;
    if (connect(fd, resolved.socketAddress(), resolved.length) != 0) {
        error = errno;
        // EINPROGRESS is the normal reply of a non-blocking connect. The socket becomes writable
        // when the attempt ends, whether it worked or not, so SO_ERROR has to be read to learn
        // which; 0 means connected.
        if (error == EINPROGRESS) {
            const WaitResult r = WaitSocket(fd, POLLOUT, Timings().timeoutMs, AbortFd());
            if (r.outcome == WaitOutcome::Ready) {
                socklen_t length = sizeof(error);
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                    error = errno;
                }
            } else {
                error = r.outcome == WaitOutcome::Timeout ? ETIMEDOUT
                        : r.outcome == WaitOutcome::Woken ? EINTR
                                                          : r.error;
            }
        }
    }
    if (family == AF_INET6) {
        Trace(kTraceGeneral, "Ondr:FT Sending connect TCP on socket %d to %s port %d", fd,
              FormatIPv6(reinterpret_cast<const sockaddr_in6*>(&resolved.address)->sin6_addr.s6_addr).c_str(),
              m_p.port);
    } else {
        const auto* b = reinterpret_cast<const unsigned char*>(
            &reinterpret_cast<const sockaddr_in*>(&resolved.address)->sin_addr);
        Trace(kTraceGeneral, "Ondr:FT Sending connect TCP on socket %d to %d.%d.%d.%d port %d", fd, b[0],
              b[1], b[2], b[3], m_p.port);
    }
    endWait();
    // Looked at before the error: a wait ended by Abort leaves EINTR in it, and the other order
    // would tell the user that the remote is unreachable after a deliberate stop.
    if (Aborted()) {
        return Fail();
    }
    if (error != 0) {
        Trace(kTraceGeneral, "Ondr:FT Can't connect TCP socket %d cause %d ", fd, error);
        if (IsThisPcAddress(resolved)) {
            // This program's own serving is stopped while its download window is open.
            Trace(kTraceGeneral, "Ondr:FT '%s' is this PC", m_p.host.c_str());
            ShowFileTransferText(kTextThisPcServesNoFiles);
            return Fail();
        }
        return FailWith(kTextRemoteUnreachable);
    }
    return true;
}

// A time-out here is not a failure. With a timeoutMs of 30000 it waits 10000 ms and then lets the
// send try anyway; SendAll does its own waiting, with the full limit, if the socket is still not
// ready.
bool FileDownloadThread::Transfer::WaitRightToSend() {
    const std::uint32_t limit = Timings().timeoutMs / 3;
    const WaitResult r = WaitSocket(m_socket.Get(), POLLOUT, limit, AbortFd());
    switch (r.outcome) {
    case WaitOutcome::Timeout:
        Trace(kTraceGeneral, "Ondr:FT Can't get right to send in %d ms : assuming send possible",
              static_cast<int>(limit));
        return true;
    case WaitOutcome::Failed:
        Trace(kTraceGeneral, "Ondr:FT Error %d while waiting right to send ", r.error);
        return FailWith(kTextInternalError);
    case WaitOutcome::Woken:
        return Fail();
    case WaitOutcome::Ready:
        break;
    }
    Trace(kTraceNetwork, "Ondr:File transfer Event x%x res %d", static_cast<unsigned>(r.revents), 0);
    TraceEvents(m_socket.Get(), r.revents);
    if (ClosedEvent(r.revents)) {
        return FailWith(kTextRemoteConnectionClosed);
    }
    return true;
}

// Tries to send first and waits only when the socket buffer is full. "sent" lives outside the loop
// so that a partly sent block goes on where it stopped. The time limit starts afresh at each wait,
// so it bounds inactivity and not the whole send.
bool FileDownloadThread::Transfer::SendAll(const void* data, std::size_t size, int failedWaitText) {
    std::size_t sent = 0;
    for (;;) {
        const int error = SendSome(m_socket.Get(), data, size, &sent);
        if (error == 0) {
            return true;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return AbortOnSendError(error);
        }
        if (Aborted()) {
            return Fail();
        }
        const WaitResult r = WaitSocket(m_socket.Get(), POLLOUT, Timings().timeoutMs, AbortFd());
        if (r.outcome == WaitOutcome::Timeout) {
            return Timeout();
        }
        if (r.outcome == WaitOutcome::Failed) {
            Trace(kTraceGeneral, "Ondr:File transfer WaitForSingleObject WSAGetLastError %d", r.error);
            return FailWith(failedWaitText);
        }
        if (r.outcome == WaitOutcome::Woken) {
            return Fail();
        }
        Trace(kTraceNetwork, "Ondr:File transfer Event x%x res %d", static_cast<unsigned>(r.revents), 0);
        TraceEvents(m_socket.Get(), r.revents);
        if (ClosedEvent(r.revents)) {
            return AbortOnConnectionClosed();
        }
    }
}

// eventTrace is used as a format string and must take exactly an unsigned hexadecimal and an int.
// The limit counts from each call, so a slow download goes on as long as something arrives within
// timeoutMs.
bool FileDownloadThread::Transfer::WaitReadable(const char* eventTrace) {
    if (Aborted()) {
        return Fail();
    }
    const WaitResult r = WaitSocket(m_socket.Get(), POLLIN, Timings().timeoutMs, AbortFd());
    switch (r.outcome) {
    case WaitOutcome::Timeout:
        return Timeout();
    case WaitOutcome::Failed:
        return AbortOnSendError(r.error);
    case WaitOutcome::Woken:
        return Fail();
    case WaitOutcome::Ready:
        break;
    }
    Trace(kTraceNetwork, eventTrace, static_cast<unsigned>(r.revents), 0);
    TraceEvents(m_socket.Get(), r.revents);
    return true; // the receive tells data from a close
}

// Reads the fixed-size answer that comes before the data. One receive may also bring the start of
// the file: if 5 bytes come and then 15, "have" is 20, the first 8 are the answer and the other 12
// go to TakeData.
bool FileDownloadThread::Transfer::ReceiveAnswer() {
    Trace(kTraceThreads, "Ondr:FT Waiting answer from the remote");
    // TCP may split even eight bytes; the answer counts once they are all there.
    std::size_t have = 0;
    while (have < sizeof(FileTransferAnswer)) {
        if (!WaitReadable("Ondr:File transfer Event x%x res %d")) {
            return false;
        }
        const ssize_t n = recv(m_socket.Get(), m_buffer + have, sizeof(m_buffer) - have, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return AbortOnSendError(errno);
        }
        if (n == 0) {
            // A close before the first byte is an ordinary lost connection; a close inside the
            // answer means the peer broke the protocol, and the two get different texts.
            if (have == 0) {
                return AbortOnConnectionClosed();
            }
            Trace(kTraceGeneral, "Ondr:File transfer read size %d / %d", static_cast<int>(have), 8);
            return FailWith(kTextProtocolError);
        }
        have += static_cast<std::size_t>(n);
    }
    FileTransferAnswer answer;
    // Copied out because m_buffer is a plain byte array with no promised alignment for the struct.
    // The fields are used as received, so both ends must agree on layout and byte order.
    std::memcpy(&answer, m_buffer, sizeof(answer));
    if (answer.command != kFileTransferAnswerCommand) {
        Trace(kTraceGeneral, "Ondr:File transfer command code %d unknown", answer.command);
        return FailWith(kTextProtocolError);
    }
    if (answer.result != kFileTransferOpened) {
        Trace(kTraceGeneral, "Ondr:File transfer res code %d", answer.result);
        return FailWith(kTextRemoteFileUnknown);
    }
    m_size = answer.size;
    m_view.StartProgress();
    return TakeData(m_buffer + sizeof(answer), have - sizeof(answer));
}

// Writes one block, then counts it and moves the progress bar. The early return for an empty block
// matters for an empty file: it keeps m_size 0 away from the division below.
bool FileDownloadThread::Transfer::TakeData(const unsigned char* data, std::size_t count) {
    if (count == 0) {
        return true;
    }
    // The peer announced the size; more bytes mean we no longer understand the stream.
    if (count > m_size - m_received) {
        Trace(kTraceGeneral, "Ondr:File transfer read size %u / %u",
              static_cast<unsigned>(m_received + count), m_size);
        return FailWith(kTextProtocolError);
    }
    if (const platform::FileWriteOutcome written =
            m_file.Write(std::string_view(reinterpret_cast<const char*>(data), count));
        !written.ok) {
        Trace(kTraceGeneral, "Ondr:File transfer Write error %d", written.error);
        return FailWith(kTextWriteError);
    }
    m_received += static_cast<std::uint32_t>(count);
    // Computed in double because m_received * 100 would overflow 32 bits beyond about 42.9 million
    // bytes. The cast cuts off the fraction, so 1999 of 2000 bytes show 99 and 100 appears only at
    // the end.
    const int percent =
        static_cast<int>(static_cast<double>(m_received) * 100.0 / static_cast<double>(m_size));
    m_view.SetProgress(percent);
    Trace(kTraceThreads, "Ondr:File transfer rec %d %% %u / %u", percent, m_received, m_size);
    // Also covers the last block: a stop seen here returns before Commit, so the old destination
    // survives even though all the data had arrived.
    if (Aborted()) {
        return Fail();
    }
    return true;
}

// The remote hears that the data arrived only once the file has replaced the destination and its
// name is on the disk. A failure after that (the acknowledgement cannot be sent) keeps the file:
// it is whole, and the file it replaced is gone.
bool FileDownloadThread::Transfer::FinishDestination() {
    if (const platform::FileWriteOutcome committed = m_file.Commit(); !committed.ok) {
        Trace(kTraceGeneral, "Ondr:File transfer Write error %d", committed.error);
        return FailWith(kTextWriteError);
    }
    return true;
}

// The order is fixed by the protocol: request, answer, data, acknowledgement. Each step that
// returns false has already shown what it has to show, so callers add no box of their own.
bool FileDownloadThread::Transfer::Download() {
    if (!Connect() || !WaitRightToSend() || Aborted()) {
        return Fail();
    }
    Trace(kTraceThreads, "Ondr:FT Request the remote file size");
    FileTransferRequest request{};
    request.command = kFileTransferGetFile;
    // Equality is refused too, because the path needs one byte for its terminating zero.
    if (m_p.remoteFile.size() >= sizeof(request.path)) {
        // Cut short, the path would name another file.
        Trace(kTraceGeneral, "Ondr:FT remote file name too long (%d)",
              static_cast<int>(m_p.remoteFile.size()));
        return FailWith(kTextRemoteFileUnknown);
    }
    CopyText(request.path, m_p.remoteFile);
    if (!SendAll(&request, sizeof(request), kTextInternalError) || Aborted()) {
        return Fail();
    }
    if (!ReceiveAnswer()) {
        return false;
    }
    Trace(kTraceThreads, "Ondr:File Starting to receive the file");
    // An empty file, or one whose data all came with the answer, skips the loop and goes straight
    // to the commit.
    while (m_received < m_size) {
        if (!WaitReadable("Ondr:File transfer (1) Event x%x res %d")) {
            return false;
        }
        const ssize_t n = recv(m_socket.Get(), m_buffer, sizeof(m_buffer), 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return AbortOnSendError(errno);
        }
        if (n == 0) {
            return AbortOnConnectionClosed();
        }
        if (!TakeData(m_buffer, static_cast<std::size_t>(n))) {
            return false;
        }
    }
    if (!FinishDestination()) {
        return false;
    }
    Trace(kTraceThreads, "Ondr:FT sending the acknowledge to the remote");
    // If this send fails, m_succeeded stays false and no completion box appears, although the new
    // file is already in place.
    const FileTransferAck ack{kFileTransferAckPositive};
    if (!SendAll(&ack, sizeof(ack), kTextTransferAborted)) {
        return false;
    }
    // The result is not looked at: an Abort during the pause only shortens it, and the download
    // still counts as a success.
    PauseUnlessWoken(Timings().closePauseMs, AbortFd());
    m_owner.m_succeeded.store(true);
    return true;
}

// Runs on every path, also when no socket was ever created, so the view gets its OnDownloadEnded
// whatever happened.
void FileDownloadThread::Transfer::End() {
    if (m_socket.Valid()) {
        const int fd = m_socket.Get();
        Trace(kTraceThreads, "Ondr:FT disconnecting socket %d", fd);
        // ENOTCONN is expected after a connect that failed, so it is not traced as an error.
        if (shutdown(fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
            Trace(kTraceGeneral, "Ondr:FT shutdown error %d on sock %d", errno, fd);
        }
        Trace(kTraceThreads, "Ondr:FT socket %d has been closed", fd);
        m_socket.Reset();
    }
    const bool succeeded = m_owner.m_succeeded.load();
    // A failure before the commit leaves the destination as it was.
    m_file.Abandon();
    Trace(kTraceThreads, "Ending thread File Transfer");
    if (succeeded) {
        ShowFileTransferBox(kTextTransferDone, PromptIcon::Information);
    }
    m_owner.m_running.store(false); // DownloadRunning: the dialog may start the next one
    // Comes before FileDownloaded, so the dialog is back in its idle state when it is told to
    // close.
    m_view.OnDownloadEnded();
    if (succeeded) {
        m_view.FileDownloaded();
    }
}

void FileDownloadThread::Transfer::Run() {
    Trace(kTraceThreads, "Starting File send thread");
    m_owner.m_succeeded.store(false);
    if (CreateDestination()) {
        // The result is not needed here: End reads m_succeeded, which Download sets as its last
        // act.
        Download();
    }
    End();
}

FileDownloadThread::FileDownloadThread(FileDownloadOptions options) : m_options(std::move(options)) {}

// Without the abort, the join could last as long as the download; without the join, destroying a
// joinable std::thread would terminate the program.
FileDownloadThread::~FileDownloadThread() {
    Abort();
    Join();
}

// Takes no lock, so it can still stop the thread while Join or Start holds m_threadLock waiting
// for it. The flag comes first, so a wait ended by the event finds it set.
void FileDownloadThread::Abort() {
    m_abort.store(true);
    m_abortEvent.Set();
}

// Must not be called on the download thread itself, for instance straight from a view method,
// because a thread cannot join itself.
void FileDownloadThread::Join() {
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool FileDownloadThread::Start(const FileDownloadParameters& parameters, FileDownloadView* view) {
    // Static because the thread keeps a reference to it after Start has returned. Its methods are
    // the empty defaults, so the transfer need not test for a null view.
    static FileDownloadView noView;
    FileDownloadView& target = view != nullptr ? *view : noView;
    std::lock_guard lock(m_threadLock);
    if (m_running.load()) {
        return false; // one download at a time
    }
    // The last thread may have cleared m_running and still be making its final view calls, or have
    // ended without being joined. Assigning over a joinable std::thread would terminate the
    // program.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Cleared after the old thread is gone and before the new one exists, so an Abort that follows
    // counts for the new download even if its thread has not run yet.
    m_abort.store(false);
    m_abortEvent.Reset();
    // Set before the thread is created: a download that fails at once could otherwise clear the
    // flag first, and setting it afterwards would block every later Start.
    m_running.store(true);
    try {
        // The parameters are copied into the thread, so the caller's may go away. The Transfer,
        // with its buffer, lives on the new thread's stack.
        m_thread = std::thread([this, parameters, &target] { Transfer(*this, parameters, target).Run(); });
    } catch (const std::system_error&) {
        m_running.store(false);
        ShowFileTransferBox(kTextCannotSend);
        target.OnDownloadEnded();
        return false;
    }
    return true;
}

} // namespace ondara
