#include "platform/instance_socket.h"

#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

constexpr int kRequestTimeoutMs = 2000;
// How long a holder waits on a caller: the caller's own bound and a little more, so that a
// confirmation sent within the caller's bound is always read before the caller is let go.
constexpr int kCallerTimeoutMs = kRequestTimeoutMs + 500;
// What a holder answers to a request it knows.
constexpr std::string_view kTaken = "OK\n";
// What a caller sends once it heard that answer within its bound: only then is the request acted on.
constexpr std::string_view kConfirmed = "GO\n";
// ConnectTo's answer for a link at the marker's path: no marker (a claim replaces it). Never an errno.
constexpr int kLinkAtPath = -1;
// SO_PEERPIDFD (Linux 6.5), for headers that do not name it yet.
#ifdef SO_PEERPIDFD
constexpr int kPeerPidfd = SO_PEERPIDFD;
#else
constexpr int kPeerPidfd = 77;
#endif
constexpr std::size_t kMaxRequest = 64;
// Callers being read at once; a newer caller pushes out the one that has waited longest.
constexpr std::size_t kMaxPendingCallers = 32;

using Fd = UniqueFd;
using Clock = std::chrono::steady_clock;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool UsesRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/';
}

// The user's login runtime folder, when it is a real folder of theirs that only they may use.
std::optional<std::string> UsersRuntimeFolder() {
    std::string folder = "/run/user/" + std::to_string(::geteuid());
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 07777) == 0700) {
        return folder;
    }
    return std::nullopt;
}

std::string FallbackFolder(const char* tmpDir) {
    const std::string base = tmpDir != nullptr && tmpDir[0] == '/' ? tmpDir : "/tmp";
    return base + "/OndaraV2-" + std::to_string(::geteuid());
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Why the fallback folder cannot be used ("" when it can): it is usable only as a real folder (not
// a link) of this user, closed to others. Without `create` a missing folder holds no marker, which
// is no refusal.
std::string PrivateFolderRefusal(const std::string& folder, bool create) {
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string("it cannot be made: ") + std::strerror(errno);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return !create && errno == ENOENT ? std::string() : std::strerror(errno);
    }
    if (S_ISLNK(info.st_mode)) {
        return "it is a link";
    }
    if (!S_ISDIR(info.st_mode)) {
        return "it is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return "it belongs to user " + std::to_string(info.st_uid);
    }
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("other users may use it (mode ") + mode + ")";
    }
    return {};
}

// The marker's path, or empty when its folder cannot be trusted (`refusal` then says why).
std::string MarkerPath(std::string_view name, bool create, std::string* refusal = nullptr) {
    if (!UsesRuntimeFolder() && !UsersRuntimeFolder()) {
        const std::string folder = InstanceSocket::PrivateFolder();
        const std::string why = PrivateFolderRefusal(folder, create);
        if (!why.empty()) {
            if (refusal != nullptr) {
                *refusal = "The folder " + Quoted(folder) + " cannot be used: " + why + ".";
            }
            return {};
        }
    }
    return InstanceSocket::PathFor(name);
}

// What could not be done with the marker at `path`, and the error of it.
std::string MarkerRefusal(const std::string& path, const char* what, int error) {
    return "The instance marker " + Quoted(path) + " " + what + ": " + std::strerror(error) + ".";
}

// 0 when connected, else the errno of the failure (kLinkAtPath for a link). Only a socket file is a
// marker: a link or anything else at the path is not connected to.
int ConnectTo(const std::string& path, Fd& socket) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return ENAMETOOLONG;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return errno;
    }
    if (S_ISLNK(info.st_mode)) {
        return kLinkAtPath;
    }
    if (!S_ISSOCK(info.st_mode)) {
        return ENOTSOCK;
    }
    Fd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!owned.Valid()) {
        return errno;
    }
    if (::connect(owned.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    socket = std::move(owned);
    return 0;
}

// ConnectTo, tried again until `end` while a full backlog (a burst of callers) refuses the
// non-blocking connect: 0, EAGAIN once `end` passed, or the error.
int ConnectWithin(const std::string& path, Fd& socket, Clock::time_point end) {
    for (;;) {
        const int error = ConnectTo(path, socket);
        if (error != EAGAIN || Clock::now() >= end) {
            return error;
        }
        ::poll(nullptr, 0, 5);
    }
}

// What a connect's result says of the marker at `path`.
InstanceSocket::Probe ProbeOf(const std::string& path, int error) {
    using State = InstanceSocket::Probe::State;
    if (error == 0 || error == EAGAIN) {
        return {State::kAnswers, {}};
    }
    if (error == ENOENT || error == ECONNREFUSED || error == kLinkAtPath) {
        return {State::kNone, {}};
    }
    // Another user's marker closed to this one (EACCES), or something else in its place.
    return {State::kRefused, MarkerRefusal(path, "cannot be reached", error)};
}

// Connects to the marker within `end`: kAnswers with `socket` connected, or what was found instead.
// EAGAIN once `end` passed is kAnswers too (a holder that accepts no connection), with `socket`
// left unconnected.
InstanceSocket::Probe ConnectToMarker(std::string_view name, Fd& socket, Clock::time_point end) {
    std::string refusal;
    const std::string path = MarkerPath(name, false, &refusal);
    if (path.empty()) {
        return {InstanceSocket::Probe::State::kRefused, refusal};
    }
    return ProbeOf(path, ConnectWithin(path, socket, end));
}

Clock::time_point RequestEnd() {
    return Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
}

// Waits until `fd` is ready for `events` or `end` passes.
bool WaitFor(int fd, short events, Clock::time_point end) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
        if (n >= 0 || errno != EINTR) {
            return n == 1;
        }
    }
}

int Bind(int fd, const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

} // namespace

std::optional<InstanceRequestLine> ParseInstanceRequest(std::string_view line) {
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    if (word != "STOP" && word != "CLOSE" && word != "RAISE") {
        return std::nullopt;
    }
    InstanceRequestLine request{std::string(word), std::nullopt};
    if (blank == std::string_view::npos) {
        return request;
    }
    const std::string_view digits = line.substr(blank + 1);
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t time = 0;
    for (const char digit : digits) {
        time = time * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (time > UINT32_MAX) {
        return std::nullopt;
    }
    request.userTime = static_cast<std::uint32_t>(time);
    return request;
}

std::string InstanceRequestText(std::string_view word, std::optional<std::uint32_t> userTime) {
    std::string text(word);
    if (userTime) {
        text += " " + std::to_string(*userTime);
    }
    return text;
}

// A caller whose request or confirmation is still being read.
struct InstanceSocket::Caller {
    Fd fd;
    pid_t pid = 0;
    std::string line;    // what it sent and is not read as a request yet
    std::string request; // its request, once answered
    Clock::time_point deadline;
};

std::string InstanceSocket::FolderFor(const char* runtimeDir, const char* tmpDir) {
    if (runtimeDir != nullptr && runtimeDir[0] == '/') {
        return runtimeDir;
    }
    if (std::optional<std::string> session = UsersRuntimeFolder()) {
        return *session;
    }
    return FallbackFolder(tmpDir);
}

std::string InstanceSocket::PrivateFolder() {
    return FallbackFolder(std::getenv("TMPDIR"));
}

std::string InstanceSocket::PathFor(std::string_view name) {
    return FolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR")) + "/" + std::string(name);
}

InstanceSocket::Probe InstanceSocket::ProbeMarker(std::string_view name) {
    Fd socket(-1);
    // One attempt: a full backlog already says that a holder is there.
    return ConnectToMarker(name, socket, Clock::now());
}

bool InstanceSocket::IsRunning(std::string_view name) {
    return ProbeMarker(name).state == Probe::State::kAnswers;
}

bool InstanceSocket::SendRequest(std::string_view name, std::string_view request, std::string* why) {
    const auto failed = [&](std::string text) {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return false;
    };
    const Clock::time_point end = RequestEnd();
    Fd socket(-1);
    const Probe marker = ConnectToMarker(name, socket, end);
    if (marker.state == Probe::State::kNone) {
        return failed("nobody holds the instance marker");
    }
    if (marker.state == Probe::State::kRefused) {
        return failed(marker.why);
    }
    if (!socket.Valid()) {
        return failed("its holder accepts no connection");
    }
    const std::string noAnswer =
        "its holder did not answer within " + std::to_string(kRequestTimeoutMs / 1000) + " s";
    // As another user's holder does (at once, maybe before the line is sent), or one that does not
    // know the request.
    const std::string ended = "its holder ended the connection without taking the request";
    const std::string line = std::string(request) + "\n";
    if (!WaitFor(socket.Get(), POLLOUT, end)) {
        return failed(noAnswer);
    }
    const ssize_t sent = ::send(socket.Get(), line.data(), line.size(), MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(line.size())) {
        const int error = sent < 0 ? errno : EAGAIN; // a part of the line: its buffer is full
        return failed(error == EPIPE || error == ECONNRESET
                          ? ended
                          : std::string("the request could not be sent: ") + std::strerror(error));
    }
    // A holder that is stopped (SIGSTOP) or hung leaves the request unread: only its answer says
    // that it was taken.
    std::string answer;
    while (answer.size() < kTaken.size()) {
        if (!WaitFor(socket.Get(), POLLIN, end)) {
            return failed(noAnswer);
        }
        char buffer[8];
        const ssize_t got = ::recv(socket.Get(), buffer, kTaken.size() - answer.size(), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (got <= 0) {
            return failed(ended);
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    if (answer != kTaken) {
        return failed("its holder did not take the request");
    }
    // The holder acts only on this confirmation, and reads it up to a little past this bound; past
    // the bound none is sent, and the holder drops the request.
    if (Clock::now() >= end) {
        return failed(noAnswer);
    }
    const ssize_t confirmed = ::send(socket.Get(), kConfirmed.data(), kConfirmed.size(), MSG_NOSIGNAL);
    return confirmed == static_cast<ssize_t>(kConfirmed.size()) || failed(ended);
}

std::optional<InstanceSocket::Holder> InstanceSocket::FindHolder(std::string_view name, std::string& why) {
    why.clear();
    Fd socket(-1);
    const Probe marker = ConnectToMarker(name, socket, RequestEnd());
    if (marker.state != Probe::State::kAnswers || !socket.Valid()) {
        why = marker.state == Probe::State::kAnswers ? "its holder accepts no connection" : marker.why;
        return std::nullopt; // with no marker, nobody holds it
    }
    // The peer of a connection to a listening socket is the process that made it listen.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid <= 0) {
        why = std::string("the kernel does not name its holder: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The kernel's own pidfd of the peer names that process whatever has happened to its pid since;
    // without it (an older kernel) the pid is opened here, and the connection must still stand
    // after that, so that the pid was still the listening process's.
    int pidfd = -1;
    length = sizeof pidfd;
    bool openedHere = false;
    if (::getsockopt(socket.Get(), SOL_SOCKET, kPeerPidfd, &pidfd, &length) != 0) {
        openedHere = errno == ENOPROTOOPT;
        pidfd = openedHere ? static_cast<int>(::syscall(SYS_pidfd_open, peer.pid, 0)) : -1;
    }
    Fd process(pidfd);
    if (!process.Valid()) {
        why = "its holder " + std::to_string(peer.pid) + " cannot be held: " + std::strerror(errno);
        return std::nullopt;
    }
    // A holder may close the connection at once (another user's refuses it): only a pid opened
    // here needs the connection to have stood meanwhile.
    pollfd connection{socket.Get(), POLLRDHUP, 0};
    pollfd ended{process.Get(), POLLIN, 0};
    if ((openedHere && ::poll(&connection, 1, 0) != 0) || ::poll(&ended, 1, 0) != 0) {
        why = "the connection to its holder " + std::to_string(peer.pid) + " ended before it was held";
        return std::nullopt;
    }
    return Holder{peer.pid, peer.uid, std::move(process)};
}

InstanceSocket::Claim InstanceSocket::ClaimMarker(std::string_view name, RequestHandler handler,
                                                  RequestHandler dropped, uid_t allowedUid) {
    if (Held()) {
        return Claim::kClaimed;
    }
    m_refusal.clear();
    const std::string path = MarkerPath(name, true, &m_refusal);
    if (path.empty()) {
        return Claim::kFailed;
    }
    const auto fail = [this, &path](const char* what, int error) {
        m_refusal = MarkerRefusal(path, what, error);
        return Claim::kFailed;
    };
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return fail("cannot be made", ENAMETOOLONG);
    }
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Get() < 0) {
        return fail("cannot be made", errno);
    }
    // Claims are serialised through a lock file: two starters that both find a stale socket would
    // otherwise each remove it, the second removing the first's fresh one, and both run. Never
    // opened through a link.
    Fd claimLock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (claimLock.Get() >= 0) {
        while (::flock(claimLock.Get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int error = Bind(listener.Get(), address);
    if (error == EADDRINUSE) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return fail("cannot be made", errno);
        }
        if (S_ISSOCK(info.st_mode)) {
            Fd probe(-1);
            const int refused = ConnectTo(path, probe);
            if (refused == 0 || refused == EAGAIN) {
                return Claim::kAlreadyRunning;
            }
            // Left behind by a process that ended without removing it.
            if (refused != ECONNREFUSED && refused != kLinkAtPath) {
                return fail("cannot be reached", refused);
            }
        } else if (!S_ISLNK(info.st_mode)) {
            return fail("cannot be made", EEXIST); // a file or folder of the user's own: not ours to remove
        }
        // A stale socket, or a link, which is never a marker.
        if (::unlink(path.c_str()) != 0) {
            return fail("cannot be replaced", errno);
        }
        error = Bind(listener.Get(), address);
    }
    if (error != 0) {
        return error == EADDRINUSE ? Claim::kAlreadyRunning : fail("cannot be made", error);
    }
    // Requests are checked by their sender's user anyway; the mode keeps other users from even
    // connecting (umask is process-wide, so it is not touched). It is set on the socket file found
    // under the name, never through a link put there since: through its O_PATH descriptor.
    const Fd socketFile(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    const bool found = socketFile.Valid() && ::fstat(socketFile.Get(), &info) == 0;
    if (!found || !S_ISSOCK(info.st_mode) ||
        ::chmod(("/proc/self/fd/" + std::to_string(socketFile.Get())).c_str(), 0700) != 0 ||
        ::listen(listener.Get(), 16) != 0) {
        const int failure = found && !S_ISSOCK(info.st_mode) ? ENOTSOCK : errno;
        ::unlink(path.c_str());
        return fail("cannot be made", failure);
    }
    Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.Get() < 0) {
        const int failure = errno;
        ::unlink(path.c_str());
        return fail("cannot be served", failure);
    }
    m_path = path;
    m_inode = info.st_ino;
    m_allowedUid = allowedUid;
    m_handler = std::move(handler);
    m_dropped = std::move(dropped);
    m_listenFd = std::move(listener);
    m_stopFd = std::move(stop);
    m_thread = std::thread([this] { Serve(); });
    return Claim::kClaimed;
}

InstanceSocket::~InstanceSocket() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd.Get(), &one, sizeof one);
        m_thread.join();
    }
    if (Held()) {
        // Only our own socket file: a later holder may have replaced it.
        struct stat info {};
        if (::lstat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode) {
            ::unlink(m_path.c_str());
        }
    }
}

// Reads what `caller` sent so far: its request, answered at once, then its confirmation. True once
// the caller is settled: its request acted on or dropped, or the caller let go.
bool InstanceSocket::ReadCaller(Caller& caller) {
    for (;;) {
        char buffer[kMaxRequest];
        const ssize_t got = ::recv(caller.fd.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && errno == EAGAIN) {
            return false;
        }
        if (got <= 0) {
            return DropCaller(caller);
        }
        caller.line.append(buffer, static_cast<std::size_t>(got));
        if (caller.request.empty()) {
            const std::size_t end = caller.line.find_first_of("\r\n");
            if (end == std::string::npos) {
                if (caller.line.size() >= kMaxRequest) {
                    return true;
                }
                continue;
            }
            std::string request = caller.line.substr(0, end);
            if (!ParseInstanceRequest(request)) {
                return true;
            }
            caller.request = std::move(request);
            caller.line.erase(0, caller.line.find_first_not_of("\r\n", end));
            // A fresh connection's buffer always has room for it; a caller that has gone fails it.
            if (::send(caller.fd.Get(), kTaken.data(), kTaken.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
                static_cast<ssize_t>(kTaken.size())) {
                return DropCaller(caller);
            }
        }
        if (caller.line.size() >= kConfirmed.size()) {
            if (caller.line.compare(0, kConfirmed.size(), kConfirmed) != 0) {
                return DropCaller(caller);
            }
            if (m_handler) {
                m_handler(caller.request, caller.pid);
            }
            return true;
        }
    }
}

// An answered request whose caller did not confirm it is said, never acted on.
bool InstanceSocket::DropCaller(const Caller& caller) {
    if (!caller.request.empty() && m_dropped) {
        m_dropped(caller.request, caller.pid);
    }
    return true;
}

// One thread reads every caller at once, each within its own deadline: a caller that connects
// and sends nothing delays no other, and none holds the thread past its deadline.
void InstanceSocket::Serve() {
    std::vector<Caller> callers;
    std::vector<pollfd> fds;
    for (;;) {
        const Clock::time_point now = Clock::now();
        // What a caller sent before its deadline still counts (the holder may have been stopped
        // meanwhile); an answered request it did not confirm is dropped.
        for (auto c = callers.begin(); c != callers.end();) {
            if (c->deadline > now) {
                ++c;
                continue;
            }
            if (!ReadCaller(*c)) {
                DropCaller(*c);
            }
            c = callers.erase(c);
        }
        int timeoutMs = -1;
        for (const Caller& c : callers) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        fds.assign({{m_stopFd.Get(), POLLIN, 0}, {m_listenFd.Get(), POLLIN, 0}});
        for (const Caller& c : callers) {
            fds.push_back({c.fd.Get(), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        // Reads first: the accepts below may push callers out of the list.
        std::vector<bool> done(callers.size(), false);
        for (std::size_t i = 0; i < callers.size(); ++i) {
            done[i] = fds[i + 2].revents != 0 && ReadCaller(callers[i]);
        }
        for (std::size_t i = callers.size(); i-- > 0;) {
            if (done[i]) {
                callers.erase(callers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (fds[1].revents == 0) {
            continue;
        }
        for (;;) {
            Fd client(::accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!client.Valid()) {
                break;
            }
            ucred peer{};
            socklen_t length = sizeof peer;
            if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                peer.uid != m_allowedUid) {
                continue;
            }
            if (callers.size() >= kMaxPendingCallers) {
                // Only a caller not answered yet makes room: it never hears "taken". An answered
                // one may have confirmed already, so with every slot answered the newcomer goes.
                const auto unanswered = std::find_if(callers.begin(), callers.end(),
                                                     [](const Caller& c) { return c.request.empty(); });
                if (unanswered == callers.end()) {
                    continue;
                }
                callers.erase(unanswered);
            }
            callers.push_back({std::move(client),
                               peer.pid,
                               {},
                               {},
                               Clock::now() + std::chrono::milliseconds(kCallerTimeoutMs)});
        }
    }
}

} // namespace ondara::platform
