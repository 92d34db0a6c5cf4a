#pragma once

// The engine side of the wire test, kept out of the Qt translation units (the engine's headers
// use names that Qt's keyword macros rewrite).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ondara {
struct ContextImage;
}

namespace ondara::test {

// Starts and stops sender connections of an image through an engine and traffic state of its own,
// as the sender statistics page does.
class LiveSenderRun final {
public:
    explicit LiveSenderRun(const ContextImage& image);
    ~LiveSenderRun();
    LiveSenderRun(const LiveSenderRun&) = delete;
    LiveSenderRun& operator=(const LiveSenderRun&) = delete;

    int Start(int n); // 0: started
    bool WaitEnded(int n, std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A UDP socket on 127.0.0.1 (free port) that records each datagram's size and arrival time.
class UdpRecorder final {
public:
    UdpRecorder();
    ~UdpRecorder();
    UdpRecorder(const UdpRecorder&) = delete;
    UdpRecorder& operator=(const UdpRecorder&) = delete;

    int Port() const { return m_port; }
    struct Arrival {
        std::size_t size;
        std::chrono::steady_clock::time_point at;
    };
    // Waits (bounded) for count datagrams; true when they came.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<Arrival> Arrivals() const;

private:
    void Run();

    int m_fd = -1;
    int m_stop = -1;
    int m_port = 0;
    mutable std::mutex m_lock;
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

} // namespace ondara::test
