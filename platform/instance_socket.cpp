#include "platform/instance_socket.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

constexpr int kRequestTimeoutMs = 2000;
constexpr std::size_t kMaxRequest = 64;

using Fd = UniqueFd;

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// 0 when connected, else the errno of the failure.
int ConnectTo(const std::string& path, Fd& socket) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return ENAMETOOLONG;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return errno;
    }
    Fd owned(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return errno;
    }
    socket.Reset(owned.Release());
    return 0;
}

} // namespace

std::string InstanceSocket::PathFor(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/" + std::string(name);
    }
    return "/tmp/" + std::string(name) + "-" + std::to_string(::getuid());
}

bool InstanceSocket::IsRunning(std::string_view name) {
    Fd socket(-1);
    const int error = ConnectTo(PathFor(name), socket);
    return error == 0 || error == EAGAIN;
}

bool InstanceSocket::SendRequest(std::string_view name, std::string_view request) {
    Fd socket(-1);
    if (ConnectTo(PathFor(name), socket) != 0) {
        return false;
    }
    const std::string line = std::string(request) + "\n";
    pollfd ready{socket.Get(), POLLOUT, 0};
    if (::poll(&ready, 1, kRequestTimeoutMs) != 1) {
        return false;
    }
    return ::send(socket.Get(), line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

InstanceSocket::Claim InstanceSocket::ClaimMarker(std::string_view name, RequestHandler handler,
                                                  uid_t allowedUid) {
    if (Held()) {
        return Claim::kClaimed;
    }
    const std::string path = PathFor(name);
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        return Claim::kFailed;
    }
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.Get() < 0) {
        return Claim::kFailed;
    }
    // Claims are serialised through a lock file: two starters that both find a stale socket would
    // otherwise each remove it, the second removing the first's fresh one, and both run.
    Fd claimLock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (claimLock.Get() >= 0) {
        while (::flock(claimLock.Get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int bound = ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (bound != 0 && errno == EADDRINUSE) {
        Fd probe(-1);
        const int error = ConnectTo(path, probe);
        if (error == 0 || error == EAGAIN) {
            return Claim::kAlreadyRunning;
        }
        // Left behind by a process that ended without removing it.
        if (error == ECONNREFUSED && ::unlink(path.c_str()) == 0) {
            bound = ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
    }
    // Requests are checked by their sender's user anyway; the mode keeps other users from even
    // connecting (umask is process-wide, so it is not touched).
    if (bound == 0) {
        ::chmod(path.c_str(), 0700);
    }
    struct stat info {};
    if (bound != 0 || ::listen(listener.Get(), 16) != 0 || ::stat(path.c_str(), &info) != 0) {
        return bound != 0 && errno == EADDRINUSE ? Claim::kAlreadyRunning : Claim::kFailed;
    }
    Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stop.Get() < 0) {
        ::unlink(path.c_str());
        return Claim::kFailed;
    }
    m_path = path;
    m_inode = info.st_ino;
    m_allowedUid = allowedUid;
    m_handler = std::move(handler);
    m_listenFd = listener.Release();
    m_stopFd = stop.Release();
    m_thread = std::thread([this] { Serve(); });
    return Claim::kClaimed;
}

bool InstanceSocket::GiveTo(uid_t owner, gid_t group) {
    return Held() && ::chown(m_path.c_str(), owner, group) == 0;
}

InstanceSocket::~InstanceSocket() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_listenFd >= 0) {
        // Only our own socket file: a later holder may have replaced it.
        struct stat info {};
        if (::stat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode) {
            ::unlink(m_path.c_str());
        }
        ::close(m_listenFd);
    }
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
}

void InstanceSocket::Serve() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            Fd owned(client);
            ServeOne(client);
        }
    }
}

void InstanceSocket::ServeOne(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != m_allowedUid) {
        return;
    }
    std::string line;
    char buffer[kMaxRequest];
    while (line.size() < kMaxRequest) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(fds, 2, kRequestTimeoutMs) <= 0 || fds[1].revents != 0) {
            return;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.find('\n') != std::string::npos) {
            break;
        }
    }
    const std::size_t end = line.find_first_of("\r\n");
    if (end == std::string::npos) {
        return;
    }
    line.resize(end);
    if ((line == "STOP" || line == "CLOSE" || line == "RAISE") && m_handler) {
        m_handler(line, peer.pid);
    }
}

} // namespace ondara::platform
