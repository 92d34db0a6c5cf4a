#pragma once

// A loopback relay in front of the main program's RPC port: the tool talks to the real program
// through it, and it records every request on its way, so a test sees the calls in wire order.

#include "platform/rpc/socket_io.h"

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ondara::test {

struct TappedRequest {
    std::uint16_t opnum = 0;
    std::vector<std::uint8_t> stub;
    // The first two 32-bit arguments (little-endian NDR), zero where the stub is shorter.
    std::int32_t Argument(int index) const;
};

class WireTap final {
public:
    explicit WireTap(std::uint16_t targetPort);
    // Stops relaying and joins every thread.
    ~WireTap();
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;

    // 0 when the relay could not listen.
    std::uint16_t Port() const { return m_port; }
    std::vector<TappedRequest> Requests();

private:
    void AcceptLoop();
    void Relay(platform::UniqueFd client, platform::UniqueFd server);
    // Records the whole request fragments at the head of `pending` and drops them from it.
    void RecordRequests(std::vector<std::uint8_t>& pending);

    const std::uint16_t m_target;
    std::uint16_t m_port = 0;
    platform::UniqueFd m_listener;
    platform::UniqueFd m_stop;
    std::mutex m_mutex;
    std::vector<TappedRequest> m_requests;
    std::vector<std::thread> m_relays;
    std::thread m_acceptor;
};

} // namespace ondara::test
