#pragma once

// The counting routines: the only code that adds to the status counters and the per-second rings
// of a TrafficState. Each is called by the thread of connection `cnx` (0..15, not checked). A batch routine
// counts several packets of one send or receive call with one clock read and one take of the global ring's
// lock; the one-packet routines count a single packet of `bytes` (sign-extended).

#include <cstdint>

namespace ondara {

struct TrafficState;

void CountSenderSent(TrafficState& state, int cnx, std::int32_t bytes);
void CountSenderSentBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets);
// Counts, then refreshes jitter (only while the connection is sending), sequenceErrors and rtt.
void CountSenderReceived(TrafficState& state, int cnx, std::int32_t bytes);
void CountSenderReceivedBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets);

void CountReceiverSent(TrafficState& state, int cnx, std::int32_t bytes);
void CountReceiverSentBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets);
// Counts, then refreshes jitter and sequenceErrors.
void CountReceiverReceived(TrafficState& state, int cnx, std::int32_t bytes);
void CountReceiverReceivedBatch(TrafficState& state, int cnx, std::uint64_t bytes, std::uint32_t packets);

// One sample or event into the connection's own ring; no lock.
void CountRtt(TrafficState& state, int cnx, std::int32_t ms);
void CountSenderJitter(TrafficState& state, int cnx, std::int32_t ms);
void CountReceiverJitter(TrafficState& state, int cnx, std::int32_t ms);
void CountSenderSeqError(TrafficState& state, int cnx);
void CountReceiverSeqError(TrafficState& state, int cnx);

// Arrival and send time of the last header a receiver connection accounted (in its receive context).
struct TransitTimes {
    std::uint32_t lastArrival = 0;
    std::uint32_t lastSendTime = 0;
};

// Receiver side, for each header received: from the second header on, one jitter sample
// |(arrival - last arrival) - (send time - last send time)| (RFC 3550 transit difference, the two
// differences taken as signed 32-bit ms), then the times are kept and firstRecordSeen is set.
void AccountTransitTime(TrafficState& state, int cnx, std::uint32_t headerSendTime, TransitTimes& times);
void AccountTransitTime(TrafficState& state, int cnx, std::uint32_t headerSendTime, TransitTimes& times,
                        std::uint32_t arrivalMs);

} // namespace ondara
