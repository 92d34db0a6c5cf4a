#pragma once

// The receive step of a receiver connection: takes one receive (a TCP read, one or a batch of
// UDP datagrams) in, checks the source, queues the echo, checks headers and sequence, writes the
// destination file and counts; and the echo send that empties the queue back to the peer.

#include "main_program/engine/receive_context.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace ondara {

enum class RecvStatus {
    Taken,   // data taken in (counted)
    Dropped, // a datagram from another source: nothing echoed, written or counted
    Nothing, // nothing to read now
    Closed,  // the TCP peer closed the connection
    Failed,  // a socket error (in error)
};

struct RecvOutcome {
    RecvStatus status = RecvStatus::Nothing;
    int error = 0;           // errno when Failed
    std::size_t bytes = 0;   // bytes taken in
    std::uint32_t count = 0; // receives (datagrams) taken in
    int queued = -1;         // TCP: bytes the socket still held after the receive, -1 when not known
};

// A UDP source is accepted when the row expects no peer, the socket joined a multicast group, or
// the source's address (not its port) is the expected one.
bool AcceptSource(const ReceiveContext& ctx, const sockaddr_storage& source);

// One receive of the connection: TCP at most recvSize bytes; UDP one datagram.
RecvOutcome RecvCb(ReceiveContext& ctx);
// UDP: up to maxDatagrams datagrams in one call, each taken in as RecvCb takes one; in the Echoer
// modes each accepted datagram is sent back to its own source (one call for the batch; a single
// datagram is received and echoed with the one-datagram calls). With wait, a socket made to wait in
// its receives waits there for the first datagram (Nothing when its receive time-out passes first).
RecvOutcome RecvUdpBatch(ReceiveContext& ctx, int maxDatagrams, bool wait = false);

// Sends the queued echoes (TCP: all of them, gathered; UDP: the last one, to the last source).
// Waits at most 500 ms for the socket to take them; an echo still under way then is finished by
// ContinueEcho and counted when it is gone. False after a socket error.
bool SendEcho(ReceiveContext& ctx);
// Writes what the socket takes of an echo still under way (TCP); false after a socket error.
bool ContinueEcho(ReceiveContext& ctx);
inline bool EchoUnderWay(const ReceiveContext& ctx) {
    return ctx.echoOutLength != 0;
}

// One UDP datagram held at data: header and sequence check, destination file.
void ReceiverCheckDatagram(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length);
// One TCP receive: reassembly, header and sequence checks, destination file (not counted here).
void ReceiverParseStream(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length);
// Writes to the destination file while it is open; a failed write closes it for the rest of the run.
void RxWriteDestFile(ReceiveContext& ctx, const std::uint8_t* data, std::size_t length);

} // namespace ondara
