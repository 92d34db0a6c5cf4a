#pragma once

// The working memory of one sender connection's run: a copy of everything the send thread reads
// (taken when the connection is started, so the thread never reads the live configuration), the
// socket, the files, the buffers and the state of the pickers, the sequence checks and the pacing.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"
#include "main_program/core/interface_list.h"
#include "main_program/engine/dscp.h"
#include "main_program/engine/io_buffer.h"
#include "main_program/engine/net_socket.h"
#include "main_program/engine/packet_pacer.h"
#include "main_program/engine/traffic_header.h"
#include "platform/network_rights.h"
#include "platform/unique_fd.h"
#include "platform/wait_delay.h"

#include <array>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

namespace ondara {

struct MainSettings;
class EngineObserver;
struct TrafficState;

// Everything a run reads, copied at its start.
struct SenderRunSettings {
    CnxParameters record{};
    InterfaceBinding binding;
    bool interfaceChosen = false;
    bool unitaryMode = true;
    bool automaticRunning = false;
    std::int32_t automaticPacketSize = 1460;
    LawParameters volumeLaw{}; // the law the law loop draws its volume from
    std::array<LawParameters, kLawCount> delayLaws{};
    std::int32_t tcpEchoWait = 500; // ms
    std::int32_t udpEchoWait = 700; // ms
    std::int32_t shaperWindow = 2;  // s
    std::int32_t shaperMaxPacket = 1460;
    std::uint32_t usedUnit = 0; // the installation's units at the start (core/units.h)
    std::int32_t sendBufferSize = 65535;
    std::int32_t receiveBufferSize = 65535;
    bool exportEnabled = false;
    std::array<std::uint8_t, kCnxCount> exportConnections{};
    std::uint32_t sendTimeoutMs = 10000;
    std::uint32_t tcpConnectRetryCounter = 1;
    std::uint32_t tcpNoDelay = 0;
};

// The settings of sender connection n of image, with the row's interface binding and the
// installation's units.
SenderRunSettings MakeSenderRunSettings(const ContextImage& image, int n, const InterfaceBinding& binding,
                                        const MainSettings& settings, std::uint32_t usedUnit);

// State of one value picker (size, delay): last alternated value, current ramp value, direction.
struct PickerState {
    std::int32_t lastAlternate = 0;
    std::int32_t rampValue = 0;
    bool rampDescending = false;
};

struct FillPickerState {
    std::uint8_t lastAlternate = 0;
    std::uint8_t rampValue = 0;
    bool rampDescending = false;
};

// What stops the waits of a run: the stop request ends pacing, connects and pauses; the quit
// request (shut-down) also ends the late-echo wait.
struct RunSignals {
    const platform::AbortEvent* stop = nullptr;
    const platform::AbortEvent* quit = nullptr;
};

inline constexpr std::size_t kSendBufferSize = 65536;
inline constexpr std::size_t kReceiveBufferSize = 65536;
// Zero-delay runs assemble packets back to back here and hand them to the kernel in one call.
inline constexpr std::size_t kBatchArenaSize = 512 * 1024;
inline constexpr std::size_t kBatchFillLimit = 256 * 1024;
inline constexpr unsigned kMaxBatchPackets = 256;

struct SendContext {
    SendContext(int n, const SenderRunSettings& runSettings, EngineObserver& engineObserver,
                RunSignals runStop, TrafficState& trafficState, platform::NetworkRights& networkRights);
    SendContext(const SendContext&) = delete;
    SendContext& operator=(const SendContext&) = delete;
    ~SendContext();

    const int cnx;
    SenderRunSettings settings;
    EngineObserver& observer;
    const RunSignals runSignals;
    TrafficState& traffic;           // the status record and rings the run counts into
    platform::NetworkRights& rights; // raw ICMP sockets and binds

    platform::UniqueFd sourceFile;
    platform::UniqueFd destinationFile;
    IoBuffer sendBuffer;    // kBatchArenaSize, from kSendPageOffset in a page
    IoBuffer receiveBuffer; // kReceiveBufferSize, on a page
    NetSocket socket;
    ResolvedAddress resolved;
    bool resolvedOk = false;
    sockaddr_storage destination{};
    socklen_t destinationLength = 0;
    bool multicast = false;
    bool writeEnabled = false;
    bool peerClosed = false; // the TCP peer closed its side: the socket is no longer waited on
    PickerState sizePicker;
    std::int32_t passesLeft = 0;
    std::int32_t pauseMs = 0;
    PickerState delayPicker;
    FillPickerState fillPicker;
    std::uint32_t nextSequence = 0;
    SenderEchoChecker checker;
    ip_mreq membership4{};
    ipv6_mreq membership6{};
    bool joined = false;
    PacketPacer pacer; // the due times of the packets; its credit carries into the late-echo wait
    std::int32_t lastPingSequence = 0;
    DscpMarking dscp;
    const platform::AbortEvent* abort = nullptr; // the signal that ends the current wait

    bool IsTcp() const { return settings.record.protocol == kProtocolTcp; }
    bool IsUdp() const { return settings.record.protocol == kProtocolUdp; }
    bool IsIcmp() const { return settings.record.protocol == kProtocolIcmp; }
    bool IsIPv6() const { return resolved.family == AF_INET6; }
    const TrafficGeneratorParameters& Generator() const { return settings.record.generator; }
    TrafficGeneratorParameters& Generator() { return settings.record.generator; }
    // A header goes into the packets: unitary mode and the option on.
    bool WithHeader() const { return settings.unitaryMode && Generator().rttHeader != 0; }
};

// The connection loss or failure message as a trace line (mask 1) and an ERROR row of the export.
void ReportSenderError(SendContext& ctx, const std::string& message);

// The file name and extension of a path, as the status texts show it.
std::string FileNameOf(const std::string& path);

} // namespace ondara
