#pragma once

// Peers on 127.0.0.1 that take a sender's traffic: a UDP socket and a TCP listener, each on a port
// of its own.

#include <atomic>
#include <thread>
#include <vector>

namespace ondara::test {

class UdpSink final {
public:
    UdpSink();
    ~UdpSink();
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;

    int Port() const { return m_port; }
    // Reads what has arrived, without waiting: how many datagrams (their sizes go to `sizes`).
    int Drain();
    // Waits up to timeoutMs for a datagram and reads it.
    bool WaitForDatagram(int timeoutMs);

    std::vector<int> sizes;

private:
    int m_fd = -1;
    int m_port = 0;
};

// Takes each connection in turn and reads it to its end, or resets it as soon as data came.
class TcpSink final {
public:
    enum class Ending { ReadToEnd, ResetOnData };
    explicit TcpSink(Ending ending = Ending::ReadToEnd);
    ~TcpSink();
    TcpSink(const TcpSink&) = delete;
    TcpSink& operator=(const TcpSink&) = delete;

    int Port() const { return m_port; }

private:
    void Serve();

    const Ending m_ending;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace ondara::test
