#pragma once

// Peers and helpers for the sender tests: loopback receivers that keep what they get (with the
// TOS and TTL the packets carried), an observer that records the engine's reports, and settings.

#include "main_program/engine/engine_observer.h"
#include "main_program/engine/send_context.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/test_net.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ondara::test {

struct Datagram {
    std::vector<std::uint8_t> bytes;
    int tos = -1;
    int ttl = -1;
    int sourcePort = 0;
};

// A UDP socket on a loopback address and a free port, read by its own thread.
class UdpPeer final {
public:
    // echo: every datagram is sent back to where it came from.
    explicit UdpPeer(const char* address = "127.0.0.1", bool echo = false, int port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int Port() const { return m_port; }
    int Fd() const { return m_fd; }
    // Waits (bounded) until count datagrams arrived; true when they did.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    std::vector<Datagram> Received() const;

private:
    void Run();

    int m_fd = -1;
    int m_stop = -1;
    int m_port = 0;
    bool m_echo = false;
    bool m_ipv6 = false;
    mutable std::mutex m_lock;
    std::vector<Datagram> m_received;
    std::thread m_thread;
};

// How a TcpPeer reads: at most bytes in each read, then a pause (a slow reader). None: at once,
// with a large window.
struct ReadPace {
    std::size_t bytes = 0;
    std::chrono::milliseconds pause{0};
};

// A TCP listener that accepts one connection and keeps (and optionally echoes) its bytes.
class TcpPeer final {
public:
    explicit TcpPeer(const char* address = "127.0.0.1", bool echo = false, ReadPace pace = {});
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    int Port() const { return m_port; }
    bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // True once the connection was closed by the sender.
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    std::string Received() const;

    // An echoing peer: keeps what arrives from now on instead of echoing it.
    void HoldEchoes();
    // Bytes received and not echoed yet.
    std::size_t Held() const;
    // Echoes what it holds and everything after it until `total` bytes were received and echoed,
    // then closes the connection.
    void EchoAllThenClose(std::size_t total);

private:
    void Run();
    void Wake();

    int m_listener = -1;
    int m_stop = -1;
    int m_wake = -1;
    int m_port = 0;
    bool m_echo = false;
    ReadPace m_pace;
    mutable std::mutex m_lock;
    std::string m_received;
    std::size_t m_echoed = 0;
    bool m_hold = false;
    std::size_t m_closeAfter = SIZE_MAX;
    std::atomic<bool> m_closed{false};
    std::thread m_thread;
};

// Records what the engine reports to the pages, with the states it reads from the run's traffic.
class RecordingObserver final : public EngineObserver {
public:
    explicit RecordingObserver(const TrafficState& traffic) : m_traffic(traffic) {}
    void RefreshSenderRow(int cnx) override;
    void SenderCnxStopped(int cnx) override;
    void SenderErrorRow(int cnx, const std::string& message) override;
    void SetSenderExportStatus(int kind) override;

    std::vector<int> States() const;
    std::vector<std::string> Errors() const;
    std::vector<int> ExportKinds() const;
    int StoppedCalls() const;

private:
    const TrafficState& m_traffic;
    mutable std::mutex m_lock;
    std::vector<int> m_states;
    std::vector<std::string> m_errors;
    std::vector<int> m_exportKinds;
    int m_stopped = 0;
};

// A unitary-mode connection to address:port: packet generator, count packets of size bytes filled
// with 'A', no delay, no header; short echo waits.
SenderRunSettings GeneratorSettings(int protocol, const char* address, int port, int count, int size,
                                    int ipVersion = 0);

} // namespace ondara::test
