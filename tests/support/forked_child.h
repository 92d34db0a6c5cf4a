#pragma once

// A child process forked while the test still runs a single thread (before a server's threads
// exist), so that it may later act as a peer of that server: it acts each time the test tells it
// to, reports one byte back, and is killed and reaped at the end.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara::test {

class ForkedChild final {
public:
    // Sends one byte back to the test; called in the child.
    using Report = std::function<void(char)>;
    // Runs in the child for each "go"; it may report before it returns, or block until killed.
    using Act = std::function<void(const Report&)>;

    explicit ForkedChild(const Act& act) {
        int go[2], back[2];
        if (::pipe(go) != 0) {
            return;
        }
        if (::pipe(back) != 0) {
            ::close(go[0]);
            ::close(go[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(go[1]);
            ::close(back[0]);
            const Report report = [fd = back[1]](char c) { (void)!::write(fd, &c, 1); };
            char c;
            while (::read(go[0], &c, 1) == 1) {
                act(report);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(back[1]);
        m_go = go[1];
        m_back = back[0];
    }
    ~ForkedChild() {
        Kill();
        ::close(m_go);
        ::close(m_back);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Tells the child to act once; the byte it reported, or nullopt when none came within `bound`.
    std::optional<char> Go(std::chrono::milliseconds bound) {
        if (!Started() || ::write(m_go, "g", 1) != 1) {
            return std::nullopt;
        }
        pollfd p{m_back, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, static_cast<int>(bound.count())) != 1 || ::read(m_back, &c, 1) != 1) {
            return std::nullopt;
        }
        return c;
    }

    void Kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_back = -1;
};

} // namespace ondara::test
