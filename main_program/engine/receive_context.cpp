/*
 * Prepares a receiver connection's working memory for a run and offers small helpers for socket
 * addresses. Setup makes sure the buffers exist, closes what the previous connection left open,
 * then loads the row's part of the shared run configuration and resets the sequence, echo and
 * pacing state. StopRequested is what the serving thread can poll to learn that its run or its
 * claim on the context has ended.
 */
#include "main_program/engine/receive_context.h"

#include "common/text_field.h"
#include "main_program/engine/receiver_control.h"

#include <cstring>
#include <unistd.h>

namespace ondara {

bool ReceiverRunConfig::IsAny(int n) const {
    return TextOf(Row(n).address) == kAnyAddress;
}

ReceiveContext::ReceiveContext() = default;

void ReceiveContext::Reserve() {
    // Should an allocation throw, call_once does not count the call as done, and the next Reserve
    // tries again.
    std::call_once(m_reserved, [this] {
        // Every slot starts on a page; what goes out starts where back-to-back packets copy fast.
        recvBuffers = MakeIoBuffer(kRecvSlots * kRecvSlotSize);
        echoSendBuffer = MakeIoBuffer(EchoQueue::kSlots * EchoQueue::kSlotSize, kSendPageOffset);
        sendBuffer = MakeIoBuffer(kRecvSlotSize, kSendPageOffset);
        echo.Reserve();
    });
}

void ReceiveContext::Setup(int n, std::shared_ptr<const ReceiverRunConfig> config) {
    Reserve();
    // Closing comes before the new row's values are loaded, so no descriptor of the previous
    // connection is carried into this one.
    Release();
    cnx = n;
    run = std::move(config);
    traffic = run->traffic;
    // A copy, because the configuration is const and shared by the run's threads, while the
    // generator changes rates in its record.
    record = run->Row(n);
    binding = run->bindings[static_cast<std::size_t>(n)];
    mode = run->modes[static_cast<std::size_t>(n)];
    isIPv6 = false;
    peer = {};
    peerLength = 0;
    expectedPeer = run->expectedPeers[static_cast<std::size_t>(n)];
    joined = false;
    mreq4 = {};
    mreq6 = {};
    recvSize = kRecvSlotSize;
    echo.Clear();
    echoOutOffset = 0;
    echoOutLength = 0;
    writable = false;
    checker.emplace(n, mode == kReceiverGenerator ? ReceiverRecordChecker::Kind::Generator
                                                  : ReceiverRecordChecker::Kind::Receiver);
    transit = {};
    txSequence = 0;
    lastPeerPacketMs = 0;
    pacer.Reset();
    generatorFailed = false;
    pickers = {};
    dscp = {};
}

void ReceiveContext::Release() {
    destFile.Reset();
    sourceFile.Reset();
    socket.Close();
}

bool ReceiveContext::StopRequested() const {
    // A context never set up has no run and counts as stopped; testing that first keeps the later
    // dereferences valid.
    return run == nullptr || !run->threads->Running() || inUse.load(std::memory_order_acquire) != 1;
}

// Ports are ignored. Addresses of different families never match, so an IPv4 address and its
// IPv6-mapped form are unequal here.
bool SameHostAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return std::memcmp(&x.sin6_addr, &y.sin6_addr, 16) == 0;
    }
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_addr.s_addr == y.sin_addr.s_addr;
}

std::string HostText(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return FormatIPv6(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr);
    return FormatIPv4(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
}

int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

} // namespace ondara
