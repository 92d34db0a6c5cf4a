/*
 * Turns the state of the connections into the texts of the two status groups. The work has two
 * steps: the Read functions copy live records and ring averages into a plain input struct, and the
 * CounterTexts functions format that struct without touching live data. A rate of -1.0 means that
 * no average exists and travels through the inputs until it becomes "N/A". A part that is not
 * enabled skips the reading and gets fixed texts.
 */
#include "main_program/main_window/status_counters.h"

#include "main_program/core/formatting.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_state.h"

#include <cstdio>

namespace ondara {

namespace {

// The exact comparison with -1.0 works because the marker is assigned, never computed.
std::string RateText(double bits, std::uint32_t usedUnit) {
    return bits == -1.0 ? std::string("N/A") : FormatBitRate(bits, usedUnit);
}

// An average that is missing becomes the -1.0 that RateText looks for.
double RingAverage(const TrafficClock& clock, const ByteRing& ring) {
    return AverageThroughput(clock, ring, -1).value_or(-1.0);
}

std::string Number(int n) {
    return std::to_string(n);
}

} // namespace

// Example: two busy TCP rows and one busy UDP row give "[ TCP (2) UDP (1) SCTP (0) ICMP (0) ]" and
// an active text of "3".
StatusCounterTexts SenderCounterTexts(const SenderCounterInputs& in, std::uint32_t usedUnit) {
    StatusCounterTexts out;
    if (!in.enabled) {
        out.protocols = "[ TCP (0) UDP (0) SCTP (0) ICMP (0) ]";
        out.active = " ";
        out.sending = " ";
        out.receiving = " ";
        return out;
    }
    int counts[4] = {};
    int total = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        if (in.states[static_cast<std::size_t>(n)] == 0) {
            continue;
        }
        // Counted before the protocol is looked at, so a busy row with a protocol outside the
        // range still adds to the total but to none of the four counts.
        ++total;
        const std::int32_t protocol = in.protocols[static_cast<std::size_t>(n)];
        // The range test guards the array index; it relies on the protocol constants fitting the
        // four slots, 0 to 3.
        if (protocol >= kProtocolTcp && protocol <= kProtocolSctp) {
            ++counts[protocol];
        }
    }
    // Room for the longest result: 33 fixed characters and four numbers of at most 11 characters
    // make 77.
    char text[96];
    std::snprintf(text, sizeof text, "[ TCP (%d) UDP (%d) SCTP (%d) ICMP (%d) ]", counts[kProtocolTcp],
                  counts[kProtocolUdp], counts[kProtocolSctp], counts[kProtocolIcmp]);
    out.protocols = text;
    out.active = Number(total);
    out.sending = RateText(in.sendingBits, usedUnit);
    out.receiving = RateText(in.receivingBits, usedUnit);
    return out;
}

StatusCounterTexts ReceiverCounterTexts(const ReceiverCounterInputs& in, std::uint32_t usedUnit) {
    StatusCounterTexts out;
    if (!in.enabled) {
        // Only this text is set; the other three stay empty here, while the sender side sets them
        // to a blank.
        out.protocols = "[ TCP (0) UDP (0) SCTP (0) ]";
        return out;
    }
    int tcp = 0;
    int udp = 0;
    int sctp = 0;
    for (std::size_t n = 0; n < kCnxCount; ++n) {
        // A UDP row counts once it listens, a TCP or SCTP row once a peer is there.
        switch (in.protocols[n]) {
        case kProtocolUdp:
            udp += in.started[n] ? 1 : 0;
            break;
        case kProtocolTcp:
            tcp += in.active[n] ? 1 : 0;
            break;
        case kProtocolSctp:
            sctp += in.active[n] ? 1 : 0;
            break;
        default:
            break;
        }
    }
    char text[80];
    std::snprintf(text, sizeof text, "[ TCP (%d) UDP (%d) SCTP (%d) ]", tcp, udp, sctp);
    out.protocols = text;
    // Here the total is the sum of the three counts, so a row with another protocol does not
    // appear in it.
    out.active = Number(tcp + udp + sctp);
    out.sending = RateText(in.sendingBits, usedUnit);
    out.receiving = RateText(in.receivingBits, usedUnit);
    return out;
}

SenderCounterInputs ReadSenderCounterInputs(const TrafficState& traffic, bool enabled,
                                            const ContextImage& image) {
    SenderCounterInputs in;
    in.enabled = enabled;
    // Returning early leaves the rates at -1.0 and the rows at zero.
    if (!enabled) {
        return in;
    }
    for (std::size_t n = 0; n < kCnxCount; ++n) {
        in.states[n] = traffic.SenderStatus[n].state.Load();
        in.protocols[n] = image.SenderCnx[n].protocol;
    }
    in.sendingBits = RingAverage(traffic.clock, traffic.SenderTxRing);
    in.receivingBits = RingAverage(traffic.clock, traffic.SenderRxRing);
    return in;
}

ReceiverCounterInputs ReadReceiverCounterInputs(const TrafficState& traffic, bool enabled,
                                                const ContextImage& image) {
    ReceiverCounterInputs in;
    in.enabled = enabled;
    if (!enabled) {
        return in;
    }
    for (std::size_t n = 0; n < kCnxCount; ++n) {
        in.started[n] = traffic.ReceiverStatus[n].started.Load() != 0;
        in.active[n] = traffic.ReceiverStatus[n].active.Load() != 0;
        in.protocols[n] = image.ReceiverCnx[n].protocol;
    }
    in.sendingBits = RingAverage(traffic.clock, traffic.ReceiverTxRing);
    in.receivingBits = RingAverage(traffic.clock, traffic.ReceiverRxRing);
    return in;
}

} // namespace ondara
