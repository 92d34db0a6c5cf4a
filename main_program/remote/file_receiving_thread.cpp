/*
 * Serves files over TCP from one background thread that listens on IPv4 and, where available,
 * IPv6, and handles one connection at a time. Start copies the port and buffer sizes out of the
 * live context and launches Run, which opens the listeners, polls them together with a stop event
 * and hands an accepted socket to a Session. The Session reads one request, checks the named file
 * against the served lists, answers with its size, streams the bytes and reads a one-byte
 * acknowledgement. Other threads steer Run through an atomic state, a stop flag, two events and a
 * pending retarget under m_retargetLock; the progress window and the served lists have locks of
 * their own. State 0 is what permits a new start, so Run sets it last.
 */
#include "main_program/remote/file_receiving_thread.h"

#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/context_state.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/settings.h"
#include "main_program/remote/file_transfer_messages.h"
#include "main_program/remote/file_transfer_request.h"
#include "main_program/remote/file_transfer_socket.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/remote/served_folders.h"
#include "platform/user_file.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace ondara {
namespace {

// The size field has 32 bits: larger files cannot be announced.
constexpr std::uint64_t kLargestServedFile = 0xFFFFFFFFull;

// Decides what the user hears of a failed set-up: Quiet is only traced, PortInUse shows a box if
// the snapshot asks for it, and Other leads to the internal error text.
enum class SetupFailure { None, Quiet, PortInUse, Other };

// Closes a socket with the traces of its kind: the listeners' texts or the connection's.
void CloseTraced(FileTransferFd& socket, bool listener) {
    // The IPv6 slot stays empty on an IPv4-only machine or after an early failure, so closing an
    // empty holder must do nothing, not even trace.
    if (!socket.Valid()) {
        return;
    }
    const int fd = socket.Get();
    // ENOTCONN only means there is no connection left to shut down, for example because the peer
    // has already gone, so it is not worth a trace.
    if (shutdown(fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
        Trace(kTraceGeneral,
              listener ? "Ondr:RM shutdown error %d on sock %d" : "Ondr:IN FT shutdown error %d on sock %d",
              errno, fd);
    }
    Trace(kTraceThreads,
          listener ? "Ondr:RM socket %d has been closed" : "Ondr:IN FT socket %d has been closed", fd);
    socket.Reset();
}

// Builds a listener in a local holder and moves it to out as the last step, so a failure at any
// point leaves the caller's holder as it was.
SetupFailure OpenListener(platform::NetworkRights& rights, int family, std::uint16_t port, int receiveSize,
                          int sendSize, FileTransferFd& out) {
    FileTransferFd socket(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) {
        Trace(kTraceGeneral, "Ondr:IN FT Can't create TCP soket cause %d", errno);
        return SetupFailure::Quiet;
    }
    const int fd = socket.Get();
    Trace(kTraceThreads, "Ondr:IN FT TCP Socket %d created", fd);
    int failedOption = 0;
    // The sizes are set before listen() because accepted TCP sockets take their buffer sizes from
    // the listener, and a receive window can only be scaled for a buffer known before the
    // handshake.
    if (const int error = ApplyBufferSizes(fd, sendSize, receiveSize, &failedOption); error != 0) {
        if (failedOption == SO_SNDBUF) {
            Trace(kTraceGeneral, "Ondr:IN FT setsockopt SO_SNDBUF for value %d failed (%d)", sendSize, error);
        } else {
            Trace(kTraceGeneral, "Ondr:IN FT setsockopt SO_RCVBUF for value %d failed (%d)", receiveSize,
                  error);
        }
        return SetupFailure::Quiet;
    }
    const int one = 1;
    // Lets the port be bound again while earlier connections on it are still in TIME_WAIT, which a
    // stop and restart or a move back to a former port would otherwise run into.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0) {
        Trace(kTraceGeneral, "Ondr:IN FT setsockopt SO_REUSEADDR failed (%d)", errno);
        return SetupFailure::Quiet;
    }
    // The IPv4 listener already holds the wildcard address on this same port. Without IPV6_V6ONLY
    // the IPv6 wildcard socket would claim IPv4 as well and the two would collide.
    if (family == AF_INET6) {
        Trace(kTraceNetwork, "Ondr:IN FT setsockopt SO_REUSEADDR done for %d", fd);
        // Windows listens on IPv4 and IPv6 separately; so do we.
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one)) != 0) {
            Trace(kTraceGeneral, "Ondr:IN FT Can't bind on port %d cause %d ", port, errno);
            return SetupFailure::Other;
        }
    } else {
        Trace(kTraceNetwork, "Ondr:IN FT setsockopt SO_REUSEADDR");
    }
    Trace(kTraceThreads, "Ondr:IN FT SO options rcv %d snd %d applied on socket %d", receiveSize, sendSize,
          fd);

    // sockaddr_storage is large and aligned enough for either family; length then tells the bind
    // which of the two layouts was filled in.
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        a->sin6_addr = in6addr_any;
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(sockaddr_in);
    }
    // Linux may refuse a port held by another listener at listen() rather than at bind().
    int error = rights.Bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
    // Bind returns its error number while listen() leaves it in errno. Both end in error, so the
    // EADDRINUSE test below covers a port refused at either step. The backlog is 1 because callers
    // are served one after another.
    if (error == 0 && listen(fd, 1) != 0) {
        error = errno;
    }
    if (error != 0) {
        Trace(kTraceGeneral, "Ondr:IN FT Can't bind on port %d cause %d ", port, error);
        return error == EADDRINUSE ? SetupFailure::PortInUse : SetupFailure::Other;
    }
    out = std::move(socket);
    return SetupFailure::None;
}

std::string PeerText(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET6) {
        return FormatIPv6(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr.s6_addr);
    }
    return FormatIPv4(reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr.s_addr);
}

// Opens a file that may be served: a regular file below 4 GiB that is served (MayServeFileIn; never
// a FIFO, a device or a kernel file, which could hold the thread). None held, with *error set, when
// it may not.
FileTransferFd OpenServedFile(std::string_view path, const ServedFiles& served, std::uint32_t* size,
                              int* error) {
    // The folder is opened along with the file so that the permission check can work on the two
    // open descriptors. What is checked is then the very file that will be read, even if the path
    // is renamed or replaced meanwhile.
    platform::UniqueFd folder;
    FileTransferFd file(platform::OpenUserFile(std::string(path), O_RDONLY, 0644, &folder));
    struct stat st {};
    if (!file.Valid() || fstat(file.Get(), &st) != 0) {
        *error = errno;
        return {};
    }
    // The answer carries the size in 32 bits. A file of 4294967295 bytes still passes; one of
    // 4294967296 would become 0 in the cast below and is refused with EFBIG.
    if (static_cast<std::uint64_t>(st.st_size) > kLargestServedFile) {
        *error = EFBIG;
        return {};
    }
    if (!MayServeFileIn(folder.Get(), file.Get(), served)) {
        *error = EACCES;
        return {};
    }
    *size = static_cast<std::uint32_t>(st.st_size);
    return file;
}

} // namespace

// One accepted connection: its socket, file and buffer, and the steps that serve it.
class FileReceivingThread::Session final {
public:
    Session(FileReceivingThread& owner, FileTransferFd socket, std::uint16_t port)
        : m_owner(owner), m_socket(std::move(socket)), m_port(port) {}
    // Serve returns from many places without tidying up; this destructor is what hides the window
    // and closes the socket and file on every one of those paths.
    ~Session() { Close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Serve(const sockaddr_storage& peer);

private:
    const FileTransferTimings& Timings() const { return m_owner.m_options.timings; }
    int ShutdownFd() const { return m_owner.m_shutdownEvent.Fd(); }
    bool WaitForWindow();
    bool WaitWritable();
    bool WaitReadable();
    bool SendBuffer(const void* data, std::size_t size);
    void ReadAck();
    void Close();
    // Goes through the progress lock like every other use of the window, so an update made after
    // the window has gone is simply dropped.
    void Field(ServingField field, const std::string& text) {
        m_owner.WithProgress([&](ServingProgress& p) { p.SetField(field, text); });
    }

    FileReceivingThread& m_owner;
    FileTransferFd m_socket;
    FileTransferFd m_file;
    std::uint16_t m_port;
    // Reused in turn for the request, the file blocks and the acknowledgement. Each use is
    // finished before the next one overwrites it.
    unsigned char m_buffer[kFileTransferBlockSize];
};

// Polls for the window, taking the progress lock afresh on each look so that the GUI can change
// things in between. With a step of 100 ms and a limit of 300 ms it would look at 0, 100, 200 and
// 300 and then give up. A shutdown ends the pause early and also gives false.
bool FileReceivingThread::Session::WaitForWindow() {
    for (std::uint32_t waited = 0;; waited += Timings().pollStepMs) {
        bool has = false;
        m_owner.WithProgress([&](ServingProgress& p) { has = p.HasWindow(); });
        if (has) {
            return true;
        }
        if (waited >= Timings().windowWaitMs || PauseUnlessWoken(Timings().pollStepMs, ShutdownFd())) {
            return false;
        }
    }
}

// Loops because a wait may report an event that is neither writability nor a close; such an event
// is traced and the wait starts over with a full timeout.
bool FileReceivingThread::Session::WaitWritable() {
    for (;;) {
        const WaitResult r = WaitSocket(m_socket.Get(), POLLOUT, Timings().timeoutMs, ShutdownFd());
        if (r.outcome != WaitOutcome::Ready || ClosedEvent(r.revents)) {
            TraceEvents(m_socket.Get(), r.revents);
            return false;
        }
        if ((r.revents & POLLOUT) != 0) {
            return true;
        }
        Trace(kTraceNetwork, "Ondr:IN FT Recv event x%x / x%x", static_cast<unsigned>(r.revents), 2u);
    }
}

// True means that a recv is worth trying, not that data is certain: an event that is neither input
// nor a close also passes. The callers therefore treat a failed recv as zero bytes.
bool FileReceivingThread::Session::WaitReadable() {
    const WaitResult r = WaitSocket(m_socket.Get(), POLLIN, Timings().timeoutMs, ShutdownFd());
    if (r.outcome == WaitOutcome::Timeout) {
        Trace(kTraceGeneral, "Ondr:IN FT timeout");
        return false;
    }
    if (r.outcome != WaitOutcome::Ready) {
        return false;
    }
    Trace(kTraceNetwork, "Ondr:IN File transfer Event x%x res %d", static_cast<unsigned>(r.revents), 0);
    TraceEvents(m_socket.Get(), r.revents);
    // Data still queued before a close is read first; the receive then sees the close.
    return (r.revents & POLLIN) != 0 || !ClosedEvent(r.revents);
}

bool FileReceivingThread::Session::SendBuffer(const void* data, std::size_t size) {
    // Kept outside the loop so that progress made by SendSome carries over when the socket's
    // buffer fills up and the send has to wait.
    std::size_t sent = 0;
    for (;;) {
        const int error = SendSome(m_socket.Get(), data, size, &sent);
        if (error == 0) {
            return true;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return false;
        }
        // The timeout applies to each wait and not to the whole buffer, so a slow receiver that
        // keeps taking data is not cut off.
        const WaitResult r = WaitSocket(m_socket.Get(), POLLOUT, Timings().timeoutMs, ShutdownFd());
        if (r.outcome == WaitOutcome::Timeout) {
            Trace(kTraceGeneral, "Ondr:IN FT timeout WSASend");
            return false;
        }
        if (r.outcome == WaitOutcome::Failed) {
            Trace(kTraceGeneral, "Ondr:IN File transfer WaitForSingleObject WSAGetLastError %d", r.error);
            return false;
        }
        if (r.outcome == WaitOutcome::Woken) {
            return false;
        }
        Trace(kTraceNetwork, "Ondr:IN File transfer Event x%x res %d", static_cast<unsigned>(r.revents), 0);
        TraceEvents(m_socket.Get(), r.revents);
        if (ClosedEvent(r.revents)) {
            return false;
        }
    }
}

// Runs the whole exchange in protocol order on the serving thread. Any failed step just returns,
// and the destructor then ends the connection.
void FileReceivingThread::Session::Serve(const sockaddr_storage& peer) {
    Trace(kTraceThreads, "Ondr:IN FT Incoming call accepted");
    if (!WaitForWindow()) {
        return;
    }
    // The window is reused between connections, so the previous transfer's values are cleared
    // before it is brought up.
    m_owner.WithProgress([](ServingProgress& p) {
        p.ClearFields();
        p.ShowOnTop();
    });
    Field(ServingField::Port, std::to_string(m_port));
    Field(ServingField::RemoteAddress, PeerText(peer));

    if (!WaitWritable()) {
        return;
    }
    Trace(kTraceThreads, "Ondr:IN FT Waiting GetFileSize request");
    if (!WaitReadable()) {
        return;
    }
    // The request is taken from a single recv. An error counts as zero bytes, so the parser judges
    // it by size like any other request.
    ssize_t count = recv(m_socket.Get(), m_buffer, sizeof(m_buffer), 0);
    if (count < 0) {
        count = 0;
    }
    const ParsedFileTransferRequest request =
        ParseFileTransferRequest(m_buffer, static_cast<std::size_t>(count));
    if (request.verdict == FileTransferRequestVerdict::WrongSize) {
        Trace(kTraceGeneral, "Ondr:IN File transfer read size %d", static_cast<int>(count));
        return;
    }
    if (request.verdict == FileTransferRequestVerdict::UnknownCommand) {
        Trace(kTraceGeneral, "Ondr:IN File transfer command code %d unknown", request.command);
        return;
    }
    // Shown before the file is opened, so the name of a refused file appears too.
    Field(ServingField::FileName, request.path);

    std::uint32_t size = 0;
    int error = 0;
    FileTransferFd file;
    if (request.verdict == FileTransferRequestVerdict::Accepted) {
        // Served() returns a copy made under its lock, so a context change during the check cannot
        // alter the lists being used.
        file = OpenServedFile(request.path, m_owner.Served(), &size, &error);
    } else {
        error = ENAMETOOLONG; // a path without its zero byte names no file
    }
    // Starts out as a success with size 0. A refusal changes only the result and keeps the 0; a
    // success fills in the size later.
    FileTransferAnswer answer{kFileTransferAnswerCommand, kFileTransferOpened, {0, 0}, 0};
    if (!file.Valid()) {
        Trace(kTraceGeneral, "Ondr:IN File transfer file cause: '%s'", std::strerror(error));
        answer.result = kFileTransferCannotOpen;
        // A refusal is sent in one attempt without waiting, since the connection ends whatever the
        // outcome. MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE
        // that would kill the process.
        if (send(m_socket.Get(), &answer, sizeof(answer), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof(answer))) {
            Trace(kTraceGeneral, "Ondr:IN File transfer file SetFileSize (Err) failed %d", errno);
        }
        return;
    }
    m_file = std::move(file);
    Trace(kTraceThreads, "Ondr:IN FT Sending SetFileSize answer");
    answer.size = size;
    Field(ServingField::VolumeToSend, std::to_string(size));
    Field(ServingField::RemainingVolume, std::to_string(size));
    if (!SendBuffer(&answer, sizeof(answer))) {
        return;
    }

    Trace(kTraceThreads, "Ondr:IN FT Transfering file");
    std::uint32_t sent = 0;
    // The announced size is the limit, so bytes appended to the file during the transfer are not
    // sent. An empty file skips the loop and goes straight to the acknowledgement.
    while (sent < size) {
        // Asks for no more than is still owed. With a 4096-byte buffer and full reads, a file of
        // 10000 bytes would go out as 4096, 4096 and 1808.
        const std::size_t wanted = std::min<std::size_t>(sizeof(m_buffer), size - sent);
        ssize_t got;
        do {
            got = read(m_file.Get(), m_buffer, wanted);
        } while (got < 0 && errno == EINTR);
        // A file cut short while served ends the connection (cause 0) instead of reading on.
        if (got <= 0) {
            Trace(kTraceGeneral, "Ondr:IN File transfer Read failed cause %d", got < 0 ? errno : 0);
            return;
        }
        if (!SendBuffer(m_buffer, static_cast<std::size_t>(got))) {
            return;
        }
        // got never exceeds size - sent, so this sum cannot pass size or overflow, and the
        // remaining volume cannot go below zero.
        sent += static_cast<std::uint32_t>(got);
        Field(ServingField::RemainingVolume, std::to_string(size - sent));
        Trace(kTraceThreads, "Ondr:IN File transfer sent %u / %u", sent, size);
    }
    ReadAck();
}

// The acknowledgement must be exactly one byte; a close, an error or extra bytes end the exchange.
// The result is only traced, because the file has already been sent.
void FileReceivingThread::Session::ReadAck() {
    if (!WaitReadable()) {
        return;
    }
    ssize_t count = recv(m_socket.Get(), m_buffer, sizeof(m_buffer), 0);
    if (count < 0) {
        count = 0;
    }
    if (count != 1) {
        Trace(kTraceGeneral, "Ondr:IN File transfer read size %d/%d", static_cast<int>(count), 1);
        return;
    }
    if (m_buffer[0] == kFileTransferAckPositive) {
        Trace(kTraceThreads, "Ondr:IN File transfer Ack positive received. File transferred successfully");
        // Keeps the finished transfer in view and the connection open for a moment. A shutdown
        // cuts the pause short, and either way Close comes next.
        PauseUnlessWoken(Timings().positiveAckPauseMs, ShutdownFd());
    } else if (m_buffer[0] == kFileTransferAckNegative) {
        Trace(kTraceGeneral, "Ondr:IN File transfer Ack negative");
    } else {
        Trace(kTraceGeneral, "Ondr:IN File transfer command code %d unknown", m_buffer[0]);
    }
}

void FileReceivingThread::Session::Close() {
    m_owner.WithProgress([](ServingProgress& p) {
        if (p.HasWindow()) {
            p.Hide();
        }
    });
    CloseTraced(m_socket, false);
    m_file.Reset();
}

// options is moved into m_options, so the own folders are copied from m_options and not from the
// emptied parameter. This depends on m_options being declared before m_ownFolders, since members
// are initialised in declaration order.
FileReceivingThread::FileReceivingThread(ContextState& state, const MainSettings& settings,
                                         ServingWindow& window, platform::NetworkRights& rights,
                                         FileReceivingOptions options)
    : m_context(state), m_settings(settings), m_window(window), m_rights(rights),
      m_options(std::move(options)), m_ownFolders(m_options.ownFolders) {}

FileReceivingThread::~FileReceivingThread() {
    // The flag is set before the events so that a thread woken by them already finds it. The stop
    // event wakes the listening poll, while the shutdown event also breaks the waits inside a
    // Session, which keeps the join from lasting a whole transfer.
    m_stopRequest.store(true);
    m_stopEvent.Set();
    m_shutdownEvent.Set();
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool FileReceivingThread::GuiReady() const {
    return m_window.GuiReady();
}

// WithProgress holds this lock for as long as its action runs, so this call waits for a running
// action to finish. The old window may be destroyed once it returns.
void FileReceivingThread::SetProgress(ServingProgress* progress) {
    std::lock_guard lock(m_progressLock);
    m_progress = progress;
}

// The action runs under a non-recursive lock, so it must not call SetProgress, ProgressExists or
// WithProgress again: that would deadlock.
void FileReceivingThread::WithProgress(const std::function<void(ServingProgress&)>& action) {
    std::lock_guard lock(m_progressLock);
    if (m_progress != nullptr) {
        action(*m_progress);
    }
}

// The answer can be out of date as soon as the lock is released. It only serves to turn a caller
// away early; later uses check the pointer again.
bool FileReceivingThread::ProgressExists() {
    std::lock_guard lock(m_progressLock);
    return m_progress != nullptr;
}

// Copies what the serving thread needs while still on the caller's thread, so Run does not read
// these settings from the live image while it may be changing. The port-in-use box is wanted only
// without quiet start-up and with multiple instances turned off.
FileReceivingThread::Snapshot FileReceivingThread::TakeSnapshot() const {
    Snapshot snapshot;
    const ContextImage& image = m_context.LiveContextImage;
    snapshot.port = static_cast<std::uint16_t>(image.fileTransferPort);
    snapshot.receiveBufferSize = image.receiveBufferSize;
    snapshot.sendBufferSize = image.sendBufferSize;
    snapshot.portInUseBox = !m_quietStartup.load() && m_settings.enableMultipleInstance == 0;
    return snapshot;
}

void FileReceivingThread::SetOwnFolders(std::vector<std::string> folders) {
    std::lock_guard lock(m_servedLock);
    m_ownFolders = std::move(folders);
}

std::vector<std::string> FileReceivingThread::OwnFolders() const {
    std::lock_guard lock(m_servedLock);
    return m_ownFolders;
}

void FileReceivingThread::RefreshContextFiles() {
    // The list is built before the lock is taken, so a connection asking for the served files
    // waits only for the move.
    std::vector<std::string> files = ContextServedFiles(m_context.LiveContextImage);
    std::lock_guard lock(m_servedLock);
    m_contextFiles = std::move(files);
}

ServedFiles FileReceivingThread::Served() const {
    std::lock_guard lock(m_servedLock);
    return ServedFiles{m_ownFolders, m_contextFiles};
}

void FileReceivingThread::Start() {
    // The exchange from 0 to 1 lets exactly one caller through; a second start, or one made while
    // the thread runs, returns here. Clearing the stop request comes after it, so a start that
    // loses does not withdraw a stop meant for the running thread.
    int expected = kServingStopped;
    if (!m_state.compare_exchange_strong(expected, kServingStarting)) {
        return;
    }
    m_stopRequest.store(false);
    m_stopEvent.Reset();
    {
        std::lock_guard lock(m_retargetLock);
        m_heldFailureBox = 0; // this start's own outcome replaces it
        // Set before the thread exists, so that EndStartUp cannot take a set-up that has not begun
        // for one already settled.
        m_setUpPending = true;
    }
    RefreshContextFiles();
    const Snapshot snapshot = TakeSnapshot();
    m_servingPort.store(snapshot.port);
    std::lock_guard lock(m_threadLock);
    // Assigning to a std::thread that is still joinable terminates the program, so the finished
    // thread is joined first.
    if (m_thread.joinable()) {
        m_thread.join(); // the previous thread has already set state 0, its last act
    }
    try {
        m_thread = std::thread([this, snapshot] { Run(snapshot); });
    } catch (const std::system_error& e) {
        // Nobody would ever leave state 1 again.
        Trace(kTraceGeneral, "Ondr:IN FT Can't start the File receiving thread (%d)", e.code().value());
        // Undoes what was prepared above. Settling as well matters because EndStartUp would
        // otherwise wait its full bound for a thread that never ran.
        m_servingPort.store(0);
        m_state.store(kServingStopped);
        std::lock_guard settle(m_retargetLock);
        SettleSetUpLocked();
    }
}

// Holding m_retargetLock while looking at the state leaves two outcomes: the thread is alive and
// will see the request, or it has ended and Start is called. A second request made before the
// first is taken replaces it, so the latest context wins.
void FileReceivingThread::StartOrFollowContext() {
    RefreshContextFiles();
    const Snapshot wanted = TakeSnapshot();
    {
        std::lock_guard lock(m_retargetLock);
        if (m_state.load() != kServingStopped) {
            // The thread takes it at its next look; it ends state 0 under this lock, so a
            // request made here is never left behind.
            m_retarget = wanted;
            m_setUpPending = true;
            m_stopEvent.Set();
            return;
        }
    }
    // Called after the lock is released, because Start takes m_retargetLock itself.
    Start();
}

void FileReceivingThread::BeginStartUp() {
    std::lock_guard lock(m_retargetLock);
    m_startUp = true;
}

void FileReceivingThread::EndStartUp() {
    int held = 0;
    {
        // A loaded machine may not have let the thread try its port yet; its failure is said
        // here, before any question, not after.
        std::unique_lock lock(m_retargetLock);
        // The lock is released while waiting, so the thread can settle its outcome. After the
        // bound the start-up goes on regardless, and a later failure is shown by the thread
        // itself.
        m_setUpSettled.wait_for(lock, std::chrono::milliseconds(m_options.timings.stopWaitMs),
                                [this] { return !m_setUpPending; });
        m_startUp = false;
        // Read and cleared under the same lock as m_startUp, so a failure is either collected here
        // or shown by Run, not both. The box is opened only after the lock is released.
        std::swap(held, m_heldFailureBox);
    }
    if (held != 0) {
        ShowFileTransferBox(held);
    }
}

bool FileReceivingThread::TakeRetarget(Snapshot& snapshot) {
    std::lock_guard lock(m_retargetLock);
    return TakeRetargetLocked(snapshot);
}

void FileReceivingThread::SettleSetUpLocked() {
    m_setUpPending = false;
    m_setUpSettled.notify_all();
}

// Needs m_retargetLock held. The request is consumed whether or not it changes anything: the same
// port and buffer sizes give false and leave the listeners open, while a move from port 5000 to
// 5001 updates the snapshot and gives true. A difference in portInUseBox alone does not count.
bool FileReceivingThread::TakeRetargetLocked(Snapshot& snapshot) {
    if (!m_retarget) {
        return false;
    }
    const Snapshot next = *m_retarget;
    m_retarget.reset();
    if (next.port == snapshot.port && next.receiveBufferSize == snapshot.receiveBufferSize &&
        next.sendBufferSize == snapshot.sendBufferSize) {
        SettleSetUpLocked();
        return false; // the listeners are right as they are
    }
    snapshot = next;
    m_servingPort.store(snapshot.port);
    return true;
}

// Wakes the listening poll but not a running connection, which is why the wait is bounded. The
// request stays set after a timeout, and the last look at the state decides the result, so a
// thread that ends during the final pause still counts as stopped.
bool FileReceivingThread::RequestStopAndWait() {
    m_stopRequest.store(true);
    m_stopEvent.Set();
    const FileTransferTimings& t = m_options.timings;
    for (std::uint32_t waited = 0; m_state.load() != kServingStopped && waited < t.stopWaitMs;
         waited += t.pollStepMs) {
        usleep(t.pollStepMs * 1000u);
    }
    return m_state.load() == kServingStopped;
}

bool FileReceivingThread::Stop(bool quiet) {
    // Before the GUI is ready no stop is requested, and the caller is told it may go on.
    if (!GuiReady()) {
        return true;
    }
    // Checked before anything is requested, so a refused stop leaves the running connection and
    // later serving untouched.
    if (m_state.load() == kServingConnection) {
        return false;
    }
    // A thread still listening keeps the request and ends at its next look at it.
    if (RequestStopAndWait() || m_state.load() == kServingListening) {
        return true;
    }
    if (!quiet) {
        ShowFileTransferBox(kTextCannotStopServing);
    }
    return false;
}

// Each pass of the outer loop opens one set of listeners and serves on it until a stop, a retarget
// or a failure. A retarget begins another pass; everything else goes through the closing part at
// the bottom, the only place where the thread returns.
void FileReceivingThread::Run(Snapshot snapshot) {
    Trace(kTraceSocketOptions, "Starting File receiving thread");
    m_state.store(kServingListening);
    const bool withIPv6 = m_options.ipv6Available ? m_options.ipv6Available() : IsIPv6Available();
    m_context.ipv6Available.store(withIPv6);

    for (;;) {
        FileTransferFd listeners[2];
        SetupFailure failure = OpenListener(m_rights, AF_INET, snapshot.port, snapshot.receiveBufferSize,
                                            snapshot.sendBufferSize, listeners[0]);
        // The two listeners stand or fall together: if IPv6 cannot be opened, the IPv4 one already
        // open is closed too and serving does not begin.
        if (failure == SetupFailure::None && withIPv6) {
            failure = OpenListener(m_rights, AF_INET6, snapshot.port, snapshot.receiveBufferSize,
                                   snapshot.sendBufferSize, listeners[1]);
        }
        // Said once the thread knows it ends on it: a context loaded meanwhile supersedes it.
        int failureBox = 0;
        if (failure == SetupFailure::PortInUse && snapshot.portInUseBox) {
            failureBox = kTextPortInUse;
        } else if (failure == SetupFailure::Other) {
            failureBox = kTextInternalError;
        }
        if (failure == SetupFailure::None) {
            std::lock_guard lock(m_retargetLock);
            if (!m_retarget) {
                SettleSetUpLocked(); // a retarget asked for meanwhile settles once it is taken
            }
        }
        bool retarget = false;
        // A failed set-up skips this loop and goes straight to the closing part.
        while (failure == SetupFailure::None) {
            // Without IPv6 the second entry is an empty holder; poll() ignores entries whose
            // descriptor is negative.
            pollfd fds[3] = {{listeners[0].Get(), POLLIN, 0},
                             {listeners[1].Get(), POLLIN, 0},
                             {m_stopEvent.Fd(), POLLIN, 0}};
            const int rc = poll(fds, 3, static_cast<int>(m_options.timings.listenWaitMs));
            // Both requests are looked at after every wake-up, timeouts included, and before any
            // caller is accepted. The stop comes first, so it wins over a retarget made at the
            // same time.
            if (m_stopRequest.load()) {
                break;
            }
            if (TakeRetarget(snapshot)) {
                retarget = true;
                break;
            }
            if (rc == 0 || (rc < 0 && errno == EINTR)) {
                continue;
            }
            if (rc < 0) {
                Trace(kTraceGeneral, "Ondr:IN FT Recv TCP Thread WaitForSingleObject error %d", errno);
                failureBox = kTextServingFailed;
                break;
            }
            // When both listeners are ready IPv4 goes first; the other stays signalled and is
            // found by the next poll. -1 means that only the stop event woke the thread.
            const int which = fds[0].revents != 0 ? 0 : (fds[1].revents != 0 ? 1 : -1);
            if (which < 0) {
                // A retarget to unchanged settings also ends up here. Left set, the event would
                // make every following poll return at once and the loop would spin.
                m_stopEvent.Reset(); // a stop request withdrawn since; a new one is seen at the next pass
                continue;
            }
            const int listener = listeners[which].Get();
            TraceEvents(listener, fds[which].revents);
            if ((fds[which].revents & POLLIN) == 0) {
                Trace(kTraceGeneral, "Ondr:IN FT Recv unexpected event x%x",
                      static_cast<unsigned>(fds[which].revents));
                continue;
            }
            sockaddr_storage peer{};
            socklen_t length = sizeof(peer);
            if (!ProgressExists()) {
                // Nothing can show the transfer yet. Left in the backlog the caller would keep the
                // listener signalled and block every later caller, so it is closed without an answer.
                FileTransferFd early(accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                             SOCK_NONBLOCK | SOCK_CLOEXEC));
                Trace(kTraceGeneral, "Ondr:IN FT no progress window: call %d closed", early.Get());
                continue;
            }
            // Set before the accept so that Stop already refuses while the call is being taken; a
            // failed accept puts the state back.
            m_state.store(kServingConnection);
            FileTransferFd accepted(
                accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!accepted.Valid()) {
                Trace(kTraceGeneral, "Ondr:RM Accept failed cause %d", errno);
                m_state.store(kServingListening);
                continue;
            }
            {
                // The inner scope destroys the Session, hiding the window and closing the socket,
                // before the state says listening again.
                Session session(*this, std::move(accepted), snapshot.port);
                session.Serve(peer);
            }
            m_state.store(kServingListening);
            if (m_shutdownEvent.IsSet()) {
                break;
            }
        }
        // The old listeners are closed before the next pass opens new ones. When only the buffer
        // sizes change the port stays the same, and binding it again with the old listener open
        // would fail with EADDRINUSE.
        if (retarget) {
            CloseTraced(listeners[0], true);
            CloseTraced(listeners[1], true);
            Trace(kTraceSocketOptions, "Ondr:IN FT listening again on port %d", snapshot.port);
            continue;
        }
        WithProgress([](ServingProgress& p) {
            if (p.HasWindow()) {
                p.Hide();
            }
        });
        CloseTraced(listeners[0], true);
        CloseTraced(listeners[1], true);
        // The last look and state 0 under the hand-over lock: a context loaded meanwhile (after a
        // failed set-up, say) is either taken here or finds the thread gone and starts a new one.
        std::unique_lock lock(m_retargetLock);
        if (!m_stopRequest.load() && !m_shutdownEvent.IsSet() && TakeRetargetLocked(snapshot)) {
            // The next pass locks m_retargetLock again once its listeners are open, so holding it
            // across the continue would deadlock.
            lock.unlock();
            Trace(kTraceSocketOptions, "Ondr:IN FT listening again on port %d", snapshot.port);
            continue;
        }
        m_retarget.reset(); // the next start takes the context as it then is
        // During start-up the text is kept for EndStartUp, because a later context may still
        // succeed; a new start clears it.
        if (failureBox != 0 && m_startUp) {
            m_heldFailureBox = failureBox;
        } else if (failureBox != 0) {
            // Before state 0, so whoever sees the thread gone also finds it said; a worker's box
            // never waits for anybody.
            ShowFileTransferBox(failureBox);
        }
        SettleSetUpLocked();
        Trace(kTraceSocketOptions, "Ending receiver thread File Transfer");
        // The port is cleared before the state, so whoever sees state 0 does not still find the
        // old port. Both happen under the lock, which StartOrFollowContext needs for its own look
        // at the state.
        m_servingPort.store(0);
        m_state.store(kServingStopped);
        return;
    }
}

} // namespace ondara
