#pragma once

// The working memory of one receiver connection (16 of them), used by the thread that serves the
// connection: its socket, buffers, echo queue, expected peer and sequence state. A context belongs
// to the thread that set inUse; only the TCP connection filter hands it to a new connection, after
// the previous handler of the row has ended.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"
#include "main_program/core/interface_list.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_counters.h"
#include "main_program/engine/dscp.h"
#include "main_program/engine/echo_queue.h"
#include "main_program/engine/engine_observer.h"
#include "main_program/engine/io_buffer.h"
#include "main_program/engine/net_socket.h"
#include "main_program/engine/packet_pacer.h"
#include "main_program/engine/send_context.h"
#include "main_program/engine/traffic_header.h"
#include "platform/wait_delay.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>

namespace ondara {

inline constexpr std::size_t kRecvSlotSize = 65536;
inline constexpr int kRecvSlots = 10;
inline constexpr char kAnyAddress[] = "ANY_ADDRESS";

class ReceiverThreads;
struct TrafficState;

// What one receive run reads, copied once by Start Receiving and shared by the run's threads, so
// no thread reads the live configuration or the pages while it runs.
struct ReceiverRunConfig {
    ContextImage image{};
    MainSettings settings;
    // The installation's units as the program's context state holds them (core/units.h), read as
    // a generator starts; co-owned, as a thread let go at shut-down may still start one.
    std::shared_ptr<const std::atomic<std::uint32_t>> usedUnit;
    std::array<InterfaceBinding, kCnxCount> bindings{};
    std::array<int, kCnxCount> modes{}; // the rows' working-mode selection
    // The rows' addresses resolved at start; empty for "ANY_ADDRESS" or an address that no longer
    // resolves (such a row accepts any source).
    std::array<std::optional<ResolvedAddress>, kCnxCount> expectedPeers{};
    // TCP rows: the row whose listener serves the row (itself for a listener row); -1 for others.
    std::array<int, kCnxCount> leaderOf{};
    // Where the run reports: its control's gate on the observer.
    std::shared_ptr<EngineObserver> observer;
    // What the run counts into, and the rows' receive contexts. Not co-owned here (the contexts
    // hold the run): each of the run's threads holds it.
    TrafficState* traffic = nullptr;
    // Binds go through it (a port below 1024 may need the program's right); it outlives the run.
    platform::NetworkRights* rights = nullptr;
    const platform::AbortEvent* stop = nullptr; // set by Stop Receiving: every wait of the run ends at once
    std::shared_ptr<ReceiverThreads> threads;   // the running flag, acknowledgements and handlers

    const CnxParameters& Row(int n) const { return image.ReceiverCnx[n]; }
    bool IsAny(int n) const;
};

// The picker state of the generator's send loops.
struct GeneratorPickerState {
    PickerState size;
    PickerState delay;
    FillPickerState fill;
    std::int32_t passesLeft = 0;
    std::int32_t pauseMs = 0;
};

struct ReceiveContext {
    ReceiveContext();
    ReceiveContext(const ReceiveContext&) = delete;
    ReceiveContext& operator=(const ReceiveContext&) = delete;

    // Allocates the buffers (about 2 MB) the first time; later runs keep them. The thread that
    // serves the row calls it before it acknowledges its start, so a connection never waits for
    // them; rows that never receive never allocate.
    void Reserve();
    // Clears the context for connection cnx of run (buffers are kept); inUse is left to the caller.
    void Setup(int cnx, std::shared_ptr<const ReceiverRunConfig> run);
    // Closes what is still open (files, socket).
    void Release();
    std::uint8_t* RecvBuffer(int i) {
        return recvBuffers.get() + static_cast<std::size_t>(i) * kRecvSlotSize;
    }
    EngineObserver& Observer() const { return *run->observer; }
    // The run's traffic (set up with the run).
    TrafficState& Traffic() const { return *traffic; }
    bool StopRequested() const;

    std::atomic<std::uint8_t> inUse{0};
    int cnx = 0;
    std::shared_ptr<const ReceiverRunConfig> run;
    TrafficState* traffic = nullptr;
    // Binds go through it (a port below 1024 may need the program's right); it outlives the run.
    platform::NetworkRights* rights = nullptr;
    CnxParameters record{}; // the row's record (the generator writes its raised rates back here)
    InterfaceBinding binding{};
    int mode = 0;
    platform::UniqueFd destFile;
    platform::UniqueFd sourceFile;
    NetSocket socket;
    bool isIPv6 = false;
    sockaddr_storage peer{}; // UDP: source of the last datagram; TCP: the connected peer
    socklen_t peerLength = 0;
    std::optional<ResolvedAddress> expectedPeer;
    bool joined = false;
    ip_mreq mreq4{};
    ipv6_mreq mreq6{};
    std::size_t recvSize = kRecvSlotSize; // bytes one receive takes (TCP: TCPReceiverPacketSize)
    // Allocated by Reserve, once.
    IoBuffer recvBuffers;    // kRecvSlots x 64 KiB
    IoBuffer echoSendBuffer; // EchoQueue::kSlots x 64 KiB
    IoBuffer sendBuffer;     // 64 KiB, the generator's packets
    EchoQueue echo{false};
    // A TCP echo the socket has not taken whole yet; the next is gathered only once it is gone.
    std::size_t echoOutOffset = 0;
    std::size_t echoOutLength = 0;
    bool writable = false;
    std::optional<ReceiverRecordChecker> checker;
    TransitTimes transit;
    std::uint32_t txSequence = 0;
    std::uint32_t lastPeerPacketMs = 0;
    PacketPacer pacer; // the generator's packet due times
    bool generatorFailed = false;
    GeneratorPickerState pickers;
    DscpMarking dscp;

private:
    std::once_flag m_reserved;
};

// Connection numbers in texts are 1..16.
inline int CnxNumber(int cnx) {
    return cnx + 1;
}

// The address bytes of a socket address (4 or 16), for the peer and interface comparisons.
bool SameHostAddress(const sockaddr_storage& a, const sockaddr_storage& b);
// The address as text: dotted IPv4 or the program's IPv6 form.
std::string HostText(const sockaddr_storage& address);
int PortOf(const sockaddr_storage& address);

} // namespace ondara
