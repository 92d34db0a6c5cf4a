#pragma once

// Kernel receive timestamps of the UDP datagrams that cross the loopback interface to or from the
// watched ports, taken by a packet socket on lo (needs CAP_NET_RAW). Every tool is measured by this
// same capture, so no tool's own report is trusted for pacing or turnaround; tools that run at the
// same time each have a port of their own and are told apart by it.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ondara::bench {

struct CapturedDatagram {
    std::int64_t timeNs = 0;  // the kernel's receive stamp on lo
    int port = 0;             // the watched port the datagram goes to or comes from
    bool towardsPort = false; // destination port is the watched port (else it is the source)
    std::uint32_t length = 0; // UDP payload bytes
};

class LoCapture final {
public:
    explicit LoCapture(std::vector<int> ports);
    ~LoCapture();
    LoCapture(const LoCapture&) = delete;
    LoCapture& operator=(const LoCapture&) = delete;

    bool Available() const { return m_fd >= 0; }
    // Stops the capture (the datagrams still queued are read first) and returns what it saw.
    std::vector<CapturedDatagram> Finish();
    // Packets the kernel could not queue to the capture (valid after Finish).
    unsigned Drops() const { return m_drops; }

private:
    void Run();

    int m_fd = -1;
    std::vector<int> m_ports;
    std::atomic<bool> m_stop{false};
    unsigned m_drops = 0;
    std::vector<CapturedDatagram> m_seen;
    std::thread m_thread;
};

// The datagrams of one watched port.
std::vector<CapturedDatagram> OfPort(const std::vector<CapturedDatagram>& seen, int port);

} // namespace ondara::bench
