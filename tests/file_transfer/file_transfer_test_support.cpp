/*
 * Drives file transfer over real loopback sockets: one half plays the peers, the other records
 * what the transfer threads report. RawClient plays the requesting side, and FakeServer accepts a
 * single connection and hands it to a scripted function on its own thread; Request and Answer
 * supply the raw message bytes for both directions. The recorders append under a mutex and their
 * readers work on a copy of the list, so a test can look while a transfer is still reporting. The
 * image and options builders stack, the download image on the serving one and the loopback options
 * on the general ones.
 */
#include "tests/file_transfer/file_transfer_test_support.h"

#include "common/text_field.h"
#include "main_program/remote/file_transfer_messages.h"
#include "tests/support/test_env.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara::test {

FileTransferTimings FastTimings() {
    FileTransferTimings t;
    t.timeoutMs = 2000;
    t.listenWaitMs = 50;
    t.windowWaitMs = 300;
    t.pollStepMs = 10;
    t.positiveAckPauseMs = 0;
    t.closePauseMs = 0;
    return t;
}

namespace {

// Binds to loopback with port 0, so the kernel picks a free port, and returns that port; 0 means a
// step failed. The socket is closed again before the return, so nothing keeps the port reserved.
int BoundPort(int family) {
    const int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_storage a{};
    socklen_t length;
    if (family == AF_INET6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
        a6->sin6_family = AF_INET6;
        a6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    close(fd);
    return port;
}

// Looks for a listening socket in the kernel's table by the end of its local address: port 8080 is
// searched as ":1F90". A table that cannot be opened yields no lines and so false.
bool PortListed(const char* table, int port) {
    std::ifstream in(table);
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof(wanted), ":%04X", port);
    while (std::getline(in, line)) {
        // "sl local_address rem_address st ...": LISTEN is 0A.
        char local[64] = {}, remote[64] = {}, state[8] = {};
        if (std::sscanf(line.c_str(), "%*s %63s %63s %7s", local, remote, state) == 3) {
            const std::string l(local);
            // The length check keeps size() - 5 from wrapping around. The state must match too,
            // since an established connection can carry the same local port as the listener.
            if (l.size() > 5 && l.compare(l.size() - 5, 5, wanted) == 0 && std::strcmp(state, "0A") == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool IPv6LoopbackUsable() {
    // Binding shows that the loopback address really exists; creating an IPv6 socket alone would
    // not.
    return BoundPort(AF_INET6) != 0;
}

bool WaitListening(int port, bool ipv6) {
    // Reading the table instead of connecting leaves no stray connection for the server to accept.
    return Eventually([&] { return PortListed(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp", port); });
}

void RecordingProgress::SetField(ServingField field, const std::string& text) {
    // A field is recorded under its enum number as text, the key Values() rebuilds. The other
    // events use words such as "clear", so the two cannot collide.
    Add(std::to_string(static_cast<int>(field)), text);
}

void RecordingProgress::Add(std::string what, std::string text) {
    std::lock_guard lock(m_lock);
    m_calls.emplace_back(std::move(what), std::move(text));
}

std::vector<std::pair<std::string, std::string>> RecordingProgress::Calls() const {
    std::lock_guard lock(m_lock);
    // The copy is made before the lock is released.
    return m_calls;
}

std::vector<std::string> RecordingProgress::Values(ServingField field) const {
    std::vector<std::string> values;
    // Calls() takes m_lock itself and the mutex is not recursive, so this method must not hold it
    // here.
    for (const auto& [what, text] : Calls()) {
        if (what == std::to_string(static_cast<int>(field))) {
            values.push_back(text);
        }
    }
    return values;
}

int RecordingProgress::Count(const std::string& what) const {
    int n = 0;
    for (const auto& call : Calls()) {
        n += call.first == what ? 1 : 0;
    }
    return n;
}

// Stores the number and the event under one lock. Calling Add() inside it would lock the same
// mutex twice.
void RecordingView::SetProgress(int percent) {
    std::lock_guard lock(m_lock);
    m_lastProgress = percent;
    m_calls.push_back("progress");
}

void RecordingView::Add(std::string what) {
    std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(what));
}

std::vector<std::string> RecordingView::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

int RecordingView::LastProgress() const {
    std::lock_guard lock(m_lock);
    return m_lastProgress;
}

bool RecordingView::Has(const std::string& what) const {
    for (const std::string& c : Calls()) {
        if (c == what) {
            return true;
        }
    }
    return false;
}

// Connects in the constructor; on failure m_fd ends as -1, which Connected() reports and the
// destructor skips.
RawClient::RawClient(int port, bool ipv6) {
    m_fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a{};
    socklen_t length;
    if (ipv6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
        a6->sin6_family = AF_INET6;
        a6->sin6_addr = in6addr_loopback;
        a6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
    }
    // Set before connect() because on Linux the send timeout bounds connecting as well.
    timeval tv{10, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool RawClient::Send(const void* data, std::size_t size) {
    // A partial send counts as failure. MSG_NOSIGNAL turns writing to a closed connection into an
    // error instead of a SIGPIPE that would end the test process.
    return send(m_fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool RawClient::ReadExact(std::string* out, std::size_t count) {
    char buffer[8192];
    while (count > 0) {
        // Never asks for more than is still due, so later bytes stay for the next read: 10000
        // bytes take at least two rounds, the first of at most 8192. On failure, out keeps what
        // had arrived.
        const ssize_t n = recv(m_fd, buffer, std::min(sizeof(buffer), count), 0);
        if (n <= 0) {
            return false;
        }
        out->append(buffer, static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RawClient::ReadToEnd(std::string* out) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            // A reset also means that the server closed; a receive timeout gives another errno and
            // so false.
            return errno == ECONNRESET;
        }
        out->append(buffer, static_cast<std::size_t>(n));
    }
}

void RawClient::Reset() {
    // Lingering for zero seconds makes close() drop unsent data and reset the connection.
    linger l{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    close(m_fd);
    // Keeps the destructor from closing a descriptor number that may have been reused.
    m_fd = -1;
}

FakeServer::FakeServer(std::function<void(int fd)> conduct) : m_conduct(std::move(conduct)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), length);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    listen(m_listener, 1);
    // Started after listen(), so a client can connect as soon as the constructor returns. The
    // thread closes fd after m_conduct, which must therefore leave it open.
    m_thread = std::thread([this] {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, 10000) == 1) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd >= 0) {
                m_conduct(fd);
                close(fd);
            }
        }
    });
}

// The order matters: shutdown wakes a thread still waiting in poll, join waits for a running
// conduct to return, and only then is the descriptor closed, so the thread never uses a stale one.
FakeServer::~FakeServer() {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
}

std::string Request(const std::string& path) {
    FileTransferRequest r{};
    r.command = kFileTransferGetFile;
    CopyText(r.path, path);
    // The explicit length keeps the zero bytes that a plain C string conversion would stop at.
    return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
}

std::string Answer(std::uint8_t command, std::uint8_t result, std::uint32_t size) {
    const FileTransferAnswer a{command, result, {0, 0}, size};
    // The size goes out in the machine's own byte order.
    return std::string(reinterpret_cast<const char*>(&a), sizeof(a));
}

// A xorshift generator with a fixed start, keeping the low byte of each step: equal sizes give
// equal data, and a shorter pattern is the beginning of a longer one. The start must not be zero,
// or every byte would be zero.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

ContextImage ServingImage(int port) {
    ContextImage image{};
    image.fileTransferPort = port;
    image.receiveBufferSize = 65535;
    image.sendBufferSize = 65535;
    return image;
}

FileReceivingOptions ServingOptions(FileTransferTimings timings) {
    FileReceivingOptions options;
    options.timings = timings;
    options.ownFolders = {ProcessTempDir()};
    return options;
}

FileReceivingOptions LoopbackServing() {
    FileReceivingOptions options = ServingOptions();
    options.ipv6Available = [] { return false; };
    return options;
}

ContextImage DownloadingImage(int port, const std::string& folder) {
    ContextImage image = ServingImage(port);
    CopyText(image.remoteHost, "127.0.0.1");
    CopyText(image.remoteFileName, folder + "/remote.bin");
    CopyText(image.localFileName, folder + "/local.bin");
    return image;
}

// Names come in directory order, so sort them before comparing lists. A folder that cannot be
// opened gives the same empty result as an empty one.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

} // namespace ondara::test
