/*
 * Fetches one file over loopback on a thread of its own and throws the bytes away slowly, until
 * told to end. The thread alone uses the socket; two atomics link it to the test, m_ending going
 * in and m_answered coming out. Waits for data are short polls, so the thread soon notices
 * m_ending and can be joined.
 */
#include "tests/x11/slow_download.h"

#include "main_program/remote/file_transfer_messages.h"
#include "tests/support/test_net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace ondara::test {

using namespace std::chrono_literals;

// The path is captured by copy, as the thread can outlive the argument. m_thread is declared last,
// so both flags are initialised before Run reads them.
SlowDownload::SlowDownload(int port, const std::string& path)
    : m_thread([this, port, path] { Run(port, path); }) {}

SlowDownload::~SlowDownload() {
    End();
}

bool SlowDownload::Answered() {
    return Eventually([&] { return m_answered.load(); }, 120s);
}

void SlowDownload::End() {
    m_ending = true;
    // False after a first join, so the destructor may follow an explicit End.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SlowDownload::Run(int port, const std::string& path) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The program's window can show before its serving thread listens on a busy machine: the peer
    // tries again while the port refuses, as a user would.
    int fd = -1;
    bool connected = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s; !connected && !m_ending;) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (!connected) {
            // Read before close, which may change errno.
            const bool refused = errno == ECONNREFUSED;
            ::close(fd);
            fd = -1;
            if (!refused || std::chrono::steady_clock::now() >= until) {
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    if (!connected) {
        return;
    }
    FileTransferRequest request{kFileTransferGetFile, {}};
    // copy writes no terminator: the zeroed request and the byte held back provide it, and a
    // longer path is cut.
    path.copy(request.path, sizeof request.path - 1);
    FileTransferAnswer answer{};
    if (::send(fd, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request)) {
        std::size_t got = 0;
        // TCP may deliver the answer in pieces; asking only for the remainder leaves the bytes
        // after it unread.
        while (got < sizeof answer && !m_ending) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                const ssize_t n = ::recv(fd, reinterpret_cast<char*>(&answer) + got, sizeof answer - got, 0);
                if (n <= 0) {
                    break;
                }
                got += static_cast<std::size_t>(n);
            }
        }
        m_answered = got == sizeof answer && answer.result == kFileTransferOpened;
    }
    // At most 4096 bytes each 20 ms, about 200 KB/s.
    char data[4096];
    while (!m_ending) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 50) > 0 && ::recv(fd, data, sizeof data, 0) <= 0) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
}

} // namespace ondara::test
