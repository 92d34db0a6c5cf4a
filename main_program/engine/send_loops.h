#pragma once

// The one send loop, with its three sources: a volume drawn from a law, a number of packets filled
// with a chosen byte, or a file sent a number of times. A sender connection and a receiver row in
// generator mode run it through their side of SendLoopSide, which holds what the two differ in
// (statuses and counters, the receive step between packets, the texts of failures).
// The sender's loops return 1 for an orderly end and 0 otherwise (invalid size, send time-out,
// socket error; a stopped file run).

#include "main_program/core/context_image.h"
#include "main_program/engine/net_socket.h"
#include "main_program/engine/send_context.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace ondara {

class ThroughputShaper;

// False when the run failed, or when a file run was stopped before its end.
bool SendWithLaw(SendContext& ctx);
bool SendWithGenerator(SendContext& ctx);
bool SendWithFile(SendContext& ctx);

enum class SendSource { Law, Generator, File };

// How a loop ended: its source was used up, it was stopped, or it failed.
enum class LoopEnd { Completed, Stopped, Failed };

enum class SendEnd { Ok, Error, Timeout, WaitFailed, Stopped };

// A send that could not be finished, for the side's texts.
struct SendFailure {
    SendSource source = SendSource::Law;
    SendEnd end = SendEnd::Ok;
    int error = 0;                 // errno of Error and WaitFailed
    std::uint32_t packetsSent = 0; // generator packets sent before
    std::size_t length = 0;        // the packet (header included) that was being sent
};

// What the loop works on, held by the side's context.
struct SendLoopSetup {
    SendSource source = SendSource::Law;
    int traceNumber = 0; // the connection as the side's traces number it
    bool header = false;
    std::uint32_t magic = 0;
    bool shaperAllowed = true; // the row's shaper settings apply (the sender: unitary mode only)
    bool udp = false;
    bool mayBatch = false; // zero-delay runs may hand many packets to the kernel at once
    LawParameters volumeLaw{};
    std::int32_t shaperWindow = 2;
    std::int32_t shaperMaxPacket = 1460;
    std::uint32_t usedUnit = 0; // the units of the shaper's bit rate (core/units.h)
    std::uint32_t sendTimeoutMs = 10000;
    const platform::AbortEvent* stop = nullptr;
    TrafficGeneratorParameters* generator = nullptr; // raised bit and packet rates are written back
    NetSocket* socket = nullptr;
    std::uint8_t* buffer = nullptr; // kBatchArenaSize bytes with mayBatch, else one largest packet
    platform::UniqueFd* sourceFile = nullptr;
    std::uint32_t* sequence = nullptr;
    std::int32_t* passesLeft = nullptr;
    std::int32_t* pauseMs = nullptr;
};

class SendLoopSide {
public:
    virtual ~SendLoopSide() = default;

    virtual bool Running() const = 0;
    virtual std::int32_t NextPacketSize() = 0;
    virtual std::uint8_t NextFillByte() = 0;
    virtual std::int32_t NextDelay() = 0;
    virtual bool DelayIsAlwaysZero() const = 0;
    virtual void ShowVolume(std::uint64_t toSend) = 0;
    virtual void ShowRemaining(std::uint64_t remaining) = 0;
    virtual void ShaperReady(const ThroughputShaper& /*shaper*/) {}
    // The socket is known to take packets without a wait first.
    virtual bool Writable() const { return true; }
    // Waits until the packets may go; false skips them. events receives what was seen meanwhile.
    virtual bool MaySend(unsigned& events) {
        events = 0;
        return true;
    }
    virtual const sockaddr* Destination(socklen_t& length) = 0;
    virtual void BeforeSend(std::size_t /*total*/) {}
    virtual void CountSent(std::uint64_t bytes, unsigned packets) = 0;
    // Spends the delay before the next packet receiving; false ends the run as failed.
    virtual bool Pace(std::int32_t delayMs, unsigned events) = 0;
    // The next delay counts from now, not from the previous packet's due time.
    virtual void PaceFromNow() = 0;
    // The socket a wait for the next millisecond also watches (-1: none), and what it then takes.
    virtual int WatchedFd() const = 0;
    // False ends the run as failed.
    virtual bool TakeWaiting() = 0;
    // The socket has no buffers: pause, false when stopped meanwhile.
    virtual bool PauseForBuffers(SendSource source) = 0;
    virtual LoopEnd Failed(const SendFailure& failure) = 0;
};

// The pause between two passes of a file, in ms: loopPauseS seconds, within 0..INT32_MAX.
std::int32_t FilePassPauseMs(std::int32_t loopPauseS);

LoopEnd RunTrafficLoop(SendLoopSide& side, const SendLoopSetup& setup);

} // namespace ondara
