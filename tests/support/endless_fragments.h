#pragma once

// RPC peers whose message never ends: fragments without the last flag, sent without pause, so the
// other side's reads never have to wait.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <thread>
#include <vector>

namespace ondara::test {

// Sends `first`, then `next` again and again without pause, until the other side stops taking
// them (it closed or reset the connection: true), `stop` is set or `bound` has passed (false).
bool SendWithoutEnd(int fd, const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& next,
                    const std::atomic<bool>& stop, std::chrono::milliseconds bound);

// A process on the main program's port, on 127.0.0.1, whose answers never end: it takes every
// connection, accepts its bind, and answers its first request with empty 24-byte response
// fragments that never carry the last flag, until the caller lets the connection go (or a
// minute has passed).
class EndlessAnswerPeer final {
public:
    EndlessAnswerPeer();
    ~EndlessAnswerPeer();
    EndlessAnswerPeer(const EndlessAnswerPeer&) = delete;
    EndlessAnswerPeer& operator=(const EndlessAnswerPeer&) = delete;

    bool Listening() const { return m_listener >= 0; }
    int Port() const { return m_port; }
    // Requests answered so far.
    int Answered() const { return m_answered.load(); }

private:
    void Accept();
    void Answer(int fd);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::list<std::thread> m_connections; // the acceptor's until it is joined
    std::thread m_acceptor;
};

} // namespace ondara::test
