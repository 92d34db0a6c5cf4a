#pragma once

// Receive capacity: the highest UDP rate a receiver takes with under 1 % loss, found by sending at
// rising rates (x1.5 until a rate loses 1 % or more in two tries, then halving the interval between
// the last good and the first bad rate, geometrically). The same search drives the engine's
// receiver (with the bench's own sender) and iperf3's (with iperf3's client).

#include <cstdint>
#include <functional>

namespace ondara::bench {

struct ProbeOutcome {
    bool ran = false;
    double sentPps = 0.0; // what the sender achieved
    double lossPct = 0.0;
};

struct CapacityResult {
    double capacityPps = 0.0;   // 0: even the lowest rate lost 1 % or more
    double lossPct = 0.0;       // the loss at that rate
    bool senderLimited = false; // the sender could not go faster without loss at the receiver
};

using Probe = std::function<ProbeOutcome(double pps)>;

// maxProbes bounds the search (the smoke run takes one).
CapacityResult SearchCapacity(const Probe& probe, int maxProbes);

// Sends size-byte datagrams to 127.0.0.1:port at pps for the given time from one socket, evenly
// (a few datagrams at a time on a busy-waited schedule, one segmented send each); returns the
// datagrams the kernel took.
std::uint64_t SendAtRate(int port, double pps, double seconds, int size);

} // namespace ondara::bench
