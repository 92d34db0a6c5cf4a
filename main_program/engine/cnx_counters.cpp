/*
 * Adds each packet, round-trip time, jitter sample and sequence error to the live status records
 * and the rings indexed by second. The one-packet routines forward to the batch routines, which
 * all end in CountTraffic. Receiving also recomputes the connection's averages from its rings, so
 * samples recorded earlier become visible in the status record with the next received packet,
 * while sending leaves the averages alone. Rings shared by all connections of a part are locked;
 * the rings of a single connection rely on being written by that connection's thread.
 */
#include "main_program/engine/cnx_counters.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace ondara {
namespace {

// Going through int64 keeps the sign: -1 becomes 2^64 - 1, and adding that modulo 2^64 takes one
// away. A direct view as unsigned 32-bit would add 4,294,967,295 instead.
std::uint64_t SignExtended(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Packets are stored before bytes: a reader that loads bytes first never sees more bytes than
// the packets it then reads account for.
void CountTraffic(const TrafficClock& clock, SharedField<std::uint64_t>& packetCounter,
                  SharedField<std::uint64_t>& byteCounter, ByteRing& globalRing, std::mutex& globalLock,
                  TrafficRing& cnxRing, std::uint64_t bytes, std::uint32_t packets) {
    // Read once, so the global ring and the connection's ring book the bytes under the same second
    // even if the clock moves on in between.
    const std::uint64_t now = clock.CurrentSecond();
    packetCounter.Add(packets);
    byteCounter.Add(bytes);
    {
        // The threads of several connections add to this ring, so the lock covers just this one
        // addition; the connection's own ring below is updated after it is released.
        std::lock_guard lock(globalLock);
        globalRing.Add(now, {bytes});
    }
    cnxRing.Add(now, {bytes, packets});
}

// An average without a result leaves the last stored value in place, so a quiet period does not
// overwrite it. Only the jitter passes the connection's state as a condition; errors and
// round-trip time pass -1.
void RefreshSenderMeans(TrafficState& state, int cnx) {
    SenderCnxStatus& status = state.SenderStatus[cnx];
    // Late echoes (state 4) leave the jitter as it was.
    if (const auto jitter = MeanOverPeriod(state.clock, state.SenderJitterRings[cnx], status.state)) {
        status.jitter = *jitter;
    }
    if (const auto errors = SumOverPeriod(state.clock, state.SenderErrorRings[cnx], -1)) {
        status.sequenceErrors = *errors;
    }
    if (const auto rtt = MeanRttOverPeriod(state.clock, state.SenderRttRings[cnx], -1)) {
        status.rtt = *rtt;
    }
}

// Unlike the sender side, the jitter here does not depend on the state, and there is no round-trip
// time to refresh.
void RefreshReceiverMeans(TrafficState& state, int cnx) {
    ReceiverCnxStatus& status = state.ReceiverStatus[cnx];
    if (const auto jitter = MeanOverPeriod(state.clock, state.ReceiverJitterRings[cnx], -1)) {
        status.jitter = *jitter;
    }
    if (const auto errors = SumOverPeriod(state.clock, state.ReceiverErrorRings[cnx], -1)) {
        status.sequenceErrors = *errors;
    }
}

void AddSample(const TrafficClock& clock, SampleRing& ring, std::int32_t ms) {
    // Each sample carries a count of 1 beside its value, so that a mean can be formed: 10 ms and
    // 30 ms make a sum of 40 over 2 samples, a mean of 20 ms.
    ring.Add(clock.CurrentSecond(), {SignExtended(ms), 1});
}

void AddEvent(const TrafficClock& clock, EventRing& ring) {
    ring.Add(clock.CurrentSecond(), {1});
}

} // namespace

void CountSenderSentBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets) {
    SenderCnxStatus& status = state.SenderStatus[cnx];
    CountTraffic(state.clock, status.packetsSent, status.bytesSent, state.SenderTxRing, state.SenderTxLock,
                 state.SenderHistories[cnx].txRing, bytes, packets);
}

void CountSenderSent(TrafficState& state, int cnx, std::int32_t bytes) {
    CountSenderSentBatch(state, cnx, SignExtended(bytes), 1);
}

void CountSenderReceivedBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets) {
    SenderCnxStatus& status = state.SenderStatus[cnx];
    CountTraffic(state.clock, status.packetsReceived, status.bytesReceived, state.SenderRxRing,
                 state.SenderRxLock, state.SenderHistories[cnx].rxRing, bytes, packets);
    // Runs after the counting, on the thread that received the packets, once per batch however
    // many packets it holds.
    RefreshSenderMeans(state, cnx);
}

void CountSenderReceived(TrafficState& state, int cnx, std::int32_t bytes) {
    CountSenderReceivedBatch(state, cnx, SignExtended(bytes), 1);
}

void CountReceiverSentBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets) {
    ReceiverCnxStatus& status = state.ReceiverStatus[cnx];
    CountTraffic(state.clock, status.packetsSent, status.bytesSent, state.ReceiverTxRing,
                 state.ReceiverTxLock, state.ReceiverHistories[cnx].txRing, bytes, packets);
}

void CountReceiverSent(TrafficState& state, int cnx, std::int32_t bytes) {
    CountReceiverSentBatch(state, cnx, SignExtended(bytes), 1);
}

void CountReceiverReceivedBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets) {
    ReceiverCnxStatus& status = state.ReceiverStatus[cnx];
    CountTraffic(state.clock, status.packetsReceived, status.bytesReceived, state.ReceiverRxRing,
                 state.ReceiverRxLock, state.ReceiverHistories[cnx].rxRing, bytes, packets);
    // As on the sender side, one refresh serves the whole batch.
    RefreshReceiverMeans(state, cnx);
}

void CountReceiverReceived(TrafficState& state, int cnx, std::int32_t bytes) {
    CountReceiverReceivedBatch(state, cnx, SignExtended(bytes), 1);
}

void CountRtt(TrafficState& state, int cnx, std::int32_t ms) {
    AddSample(state.clock, state.SenderRttRings[cnx], ms);
}

void CountSenderJitter(TrafficState& state, int cnx, std::int32_t ms) {
    AddSample(state.clock, state.SenderJitterRings[cnx], ms);
}

void CountReceiverJitter(TrafficState& state, int cnx, std::int32_t ms) {
    AddSample(state.clock, state.ReceiverJitterRings[cnx], ms);
}

void CountSenderSeqError(TrafficState& state, int cnx) {
    AddEvent(state.clock, state.SenderErrorRings[cnx]);
}

void CountReceiverSeqError(TrafficState& state, int cnx) {
    AddEvent(state.clock, state.ReceiverErrorRings[cnx]);
}

void AccountTransitTime(TrafficState& state, int cnx, std::uint32_t headerSendTime, TransitTimes& times) {
    // Takes the arrival time now, so call it as soon as the header is in; a delay before the call
    // would count as jitter. The other overload takes an arrival time the caller already has.
    AccountTransitTime(state, cnx, headerSendTime, times, platform::MonotonicMs());
}

void AccountTransitTime(TrafficState& state, int cnx, std::uint32_t headerSendTime, TransitTimes& times,
                        std::uint32_t arrivalMs) {
    ReceiverCnxStatus& status = state.ReceiverStatus[cnx];
    // The first header has nothing to be compared with and only leaves its times behind. Both
    // tests are needed, because the flag lives in the status record and the times in the caller's
    // receive context, and either may be fresh while the other is not.
    if (status.firstRecordSeen != 0 && times.lastArrival != 0) {
        // In 64 bits, so an out-of-order datagram gives the absolute value, never a wrapped one.
        const std::int64_t arrivalGap = static_cast<std::int32_t>(arrivalMs - times.lastArrival);
        // The unsigned subtraction survives a wrap of the millisecond counter: from 4,294,967,290
        // to 5 gives 11. Read as signed, a header sent 20 ms before the last one gives -20.
        const std::int64_t sendGap = static_cast<std::int32_t>(headerSendTime - times.lastSendTime);
        // Arrivals 120 ms apart for headers sent 100 ms apart give 20, and so does the reverse.
        // Two gaps of opposite sign can differ by more than an int32 holds, hence the cap.
        const std::int64_t jitter =
            std::min<std::int64_t>(arrivalGap > sendGap ? arrivalGap - sendGap : sendGap - arrivalGap,
                                   std::numeric_limits<std::int32_t>::max());
        CountReceiverJitter(state, cnx, static_cast<std::int32_t>(jitter));
    }
    // Kept for an out-of-order header too, so the next sample is measured against the header that
    // arrived last, not the one sent last.
    times.lastArrival = arrivalMs;
    times.lastSendTime = headerSendTime;
    status.firstRecordSeen = 1;
}

} // namespace ondara
