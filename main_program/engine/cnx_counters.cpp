#include "main_program/engine/cnx_counters.h"

#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_history.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace ondara {
namespace {

std::uint64_t SignExtended(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Packets are stored before bytes: a reader that loads bytes first never sees more bytes than
// the packets it then reads account for.
void CountTraffic(SharedField<std::uint64_t>& packetCounter, SharedField<std::uint64_t>& byteCounter,
                  ByteRing& globalRing, std::mutex& globalLock, TrafficRing& cnxRing, std::uint64_t bytes,
                  std::uint32_t packets) {
    const std::uint64_t now = CurrentSecond();
    packetCounter.Add(packets);
    byteCounter.Add(bytes);
    {
        std::lock_guard lock(globalLock);
        globalRing.Add(now, {bytes});
    }
    cnxRing.Add(now, {bytes, packets});
}

void RefreshSenderMeans(int cnx) {
    SenderCnxStatus& status = SenderStatus[cnx];
    // Late echoes (state 4) leave the jitter as it was.
    if (const auto jitter = MeanOverPeriod(SenderJitterRings[cnx], status.state)) {
        status.jitter = *jitter;
    }
    if (const auto errors = SumOverPeriod(SenderErrorRings[cnx], -1)) {
        status.sequenceErrors = *errors;
    }
    if (const auto rtt = MeanRttOverPeriod(SenderRttRings[cnx], -1)) {
        status.rtt = *rtt;
    }
}

void RefreshReceiverMeans(int cnx) {
    ReceiverCnxStatus& status = ReceiverStatus[cnx];
    if (const auto jitter = MeanOverPeriod(ReceiverJitterRings[cnx], -1)) {
        status.jitter = *jitter;
    }
    if (const auto errors = SumOverPeriod(ReceiverErrorRings[cnx], -1)) {
        status.sequenceErrors = *errors;
    }
}

void AddSample(SampleRing& ring, std::int32_t ms) {
    ring.Add(CurrentSecond(), {SignExtended(ms), 1});
}

void AddEvent(EventRing& ring) {
    ring.Add(CurrentSecond(), {1});
}

} // namespace

void CountSenderSentBatch(int cnx, std::uint64_t bytes, std::uint32_t packets) {
    SenderCnxStatus& status = SenderStatus[cnx];
    CountTraffic(status.packetsSent, status.bytesSent, SenderTxRing, SenderTxLock,
                 SenderHistories[cnx].txRing, bytes, packets);
}

void CountSenderSent(int cnx, std::int32_t bytes) {
    CountSenderSentBatch(cnx, SignExtended(bytes), 1);
}

void CountSenderReceivedBatch(int cnx, std::uint64_t bytes, std::uint32_t packets) {
    SenderCnxStatus& status = SenderStatus[cnx];
    CountTraffic(status.packetsReceived, status.bytesReceived, SenderRxRing, SenderRxLock,
                 SenderHistories[cnx].rxRing, bytes, packets);
    RefreshSenderMeans(cnx);
}

void CountSenderReceived(int cnx, std::int32_t bytes) {
    CountSenderReceivedBatch(cnx, SignExtended(bytes), 1);
}

void CountReceiverSentBatch(int cnx, std::uint64_t bytes, std::uint32_t packets) {
    ReceiverCnxStatus& status = ReceiverStatus[cnx];
    CountTraffic(status.packetsSent, status.bytesSent, ReceiverTxRing, ReceiverTxLock,
                 ReceiverHistories[cnx].txRing, bytes, packets);
}

void CountReceiverSent(int cnx, std::int32_t bytes) {
    CountReceiverSentBatch(cnx, SignExtended(bytes), 1);
}

void CountReceiverReceivedBatch(int cnx, std::uint64_t bytes, std::uint32_t packets) {
    ReceiverCnxStatus& status = ReceiverStatus[cnx];
    CountTraffic(status.packetsReceived, status.bytesReceived, ReceiverRxRing, ReceiverRxLock,
                 ReceiverHistories[cnx].rxRing, bytes, packets);
    RefreshReceiverMeans(cnx);
}

void CountReceiverReceived(int cnx, std::int32_t bytes) {
    CountReceiverReceivedBatch(cnx, SignExtended(bytes), 1);
}

void CountRtt(int cnx, std::int32_t ms) {
    AddSample(SenderRttRings[cnx], ms);
}

void CountSenderJitter(int cnx, std::int32_t ms) {
    AddSample(SenderJitterRings[cnx], ms);
}

void CountReceiverJitter(int cnx, std::int32_t ms) {
    AddSample(ReceiverJitterRings[cnx], ms);
}

void CountSenderSeqError(int cnx) {
    AddEvent(SenderErrorRings[cnx]);
}

void CountReceiverSeqError(int cnx) {
    AddEvent(ReceiverErrorRings[cnx]);
}

void AccountTransitTime(int cnx, std::uint32_t headerSendTime, TransitTimes& times) {
    AccountTransitTime(cnx, headerSendTime, times, platform::MonotonicMs());
}

void AccountTransitTime(int cnx, std::uint32_t headerSendTime, TransitTimes& times, std::uint32_t arrivalMs) {
    ReceiverCnxStatus& status = ReceiverStatus[cnx];
    if (status.firstRecordSeen != 0 && times.lastArrival != 0) {
        // In 64 bits, so an out-of-order datagram gives the absolute value, never a wrapped one.
        const std::int64_t arrivalGap = static_cast<std::int32_t>(arrivalMs - times.lastArrival);
        const std::int64_t sendGap = static_cast<std::int32_t>(headerSendTime - times.lastSendTime);
        const std::int64_t jitter =
            std::min<std::int64_t>(arrivalGap > sendGap ? arrivalGap - sendGap : sendGap - arrivalGap,
                                   std::numeric_limits<std::int32_t>::max());
        CountReceiverJitter(cnx, static_cast<std::int32_t>(jitter));
    }
    times.lastArrival = arrivalMs;
    times.lastSendTime = headerSendTime;
    status.firstRecordSeen = 1;
}

} // namespace ondara
