/*
 * Searches for the highest datagram rate a receiver can take, and holds a paced loopback sender
 * that a probe may use. SearchCapacity knows only what its probe reports: it climbs or descends
 * until one rate has passed and another has failed, then narrows that bracket. SendAtRate works
 * out from the monotonic clock how many datagrams are due and catches up in batches. The two share
 * no state and do not call each other.
 */
#include "bench/receive_capacity.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ondara::bench {

namespace {

constexpr double kLossLimitPct = 1.0;
constexpr double kFirstPps = 50'000;
constexpr double kLowestPps = 5'000;
constexpr double kHighestPps = 8'000'000;
constexpr double kStep = 1.5;
// Each one halves the bracket on a logarithmic scale: after three, a bracket of 1.5 times is down
// to about 5 %, one of 2 times to about 9 %.
constexpr int kBisections = 3;
// A sender that reaches less than this share of the rate asked for sets the limit itself.
constexpr double kSenderShare = 0.95;
constexpr unsigned kBatch = 32;

double NowSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

CapacityResult SearchCapacity(const Probe& probe, int maxProbes) {
    CapacityResult result;
    // Zero means "no such rate yet" for both ends of the bracket.
    double good = 0.0;
    double bad = 0.0;
    double rate = kFirstPps;
    int probes = 0;
    // Returns false when the search must end, because the probe did not run or the sender fell
    // short; passed is a verdict on the rate only when it returns true.
    const auto take = [&](double pps, bool& passed) {
        ++probes;
        ProbeOutcome o = probe(pps);
        // A rate the receiver takes is not judged by one stall of the machine: a loss is tried again.
        if (o.ran && o.lossPct >= kLossLimitPct && o.sentPps >= kSenderShare * pps && probes < maxProbes) {
            // The second try counts towards maxProbes too, so a search limited to one probe judges
            // on its first loss.
            ++probes;
            o = probe(pps);
        }
        passed = false;
        if (!o.ran)
            return false;
        // Asked for 1,000,000 and reaching 900,000 is under the 950,000 needed: with 0.2 % loss
        // the capacity becomes 900,000, the rate really sent, and the search stops, as higher
        // rates would tell nothing about the receiver.
        if (o.sentPps < kSenderShare * pps) {
            result.senderLimited = true;
            if (o.lossPct < kLossLimitPct && o.sentPps > result.capacityPps) {
                result.capacityPps = o.sentPps;
                result.lossPct = o.lossPct;
            }
            return false;
        }
        passed = o.lossPct < kLossLimitPct;
        if (passed && pps > result.capacityPps) {
            result.capacityPps = pps;
            result.lossPct = o.lossPct;
        }
        return true;
    };
    // Up while the probes pass, down while the first ones fail.
    bool passed = false;
    // Passing 50,000 and 75,000 and failing 112,500 leaves the bracket 75,000..112,500. Failing
    // 50,000 and passing 25,000 leaves 25,000..50,000.
    while (probes < maxProbes && rate <= kHighestPps && rate >= kLowestPps) {
        if (!take(rate, passed))
            return result;
        if (passed) {
            good = rate;
            if (bad != 0.0)
                break;
            rate *= kStep;
        } else {
            bad = rate;
            if (good != 0.0)
                break;
            rate /= 2;
        }
    }
    // Without both ends there is nothing to narrow: the probes or the rate range ran out, and the
    // best rate so far stands, or 0 if none passed.
    if (good == 0.0 || bad == 0.0)
        return result;
    for (int i = 0; i < kBisections && probes < maxProbes; ++i) {
        // The geometric mean splits the bracket into equal ratios: 75,000 and 112,500 give about
        // 91,856.
        const double middle = std::sqrt(good * bad);
        if (!take(middle, passed))
            return result;
        (passed ? good : bad) = middle;
    }
    return result;
}

std::uint64_t SendAtRate(int port, double pps, double seconds, int size) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int buffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return 0;
    }
    // Segmentation offload: one send of several datagrams' bytes leaves as separate datagrams of
    // size bytes, so one sending thread outruns the receivers.
    const std::size_t length = static_cast<std::size_t>(size);
    std::vector<char> payload(length * kBatch, 'A');
    bool segmented = true;
    const double start = NowSeconds();
    std::uint64_t sent = 0;
    for (;;) {
        const double elapsed = NowSeconds() - start;
        if (elapsed >= seconds)
            break;
        // Counted from the start and not from the last send, so delays do not add up: at 100,000
        // per second, 0.5 ms in, 50 are due, and with 20 sent the next send carries 30.
        const auto due = static_cast<std::uint64_t>(elapsed * pps);
        if (due <= sent)
            continue; // busy-waits: a sleep would send in bursts
        const auto count = static_cast<unsigned>(std::min<std::uint64_t>(due - sent, segmented ? kBatch : 1));
        iovec vector{payload.data(), count * length};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
        // A single datagram goes out as a plain send, which is also the form used once
        // segmentation has been refused.
        if (count > 1) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
            const auto segment = static_cast<std::uint16_t>(length);
            std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
        }
        // Only accepted datagrams count; after a failure sent stays as it was, so the same ones
        // are still due on the next turn. A refused segmented send switches the rest of the call
        // to single datagrams.
        if (::sendmsg(fd, &message, 0) >= 0)
            sent += count;
        else if (count > 1 && (errno == EIO || errno == EINVAL || errno == EOPNOTSUPP))
            segmented = false;
    }
    ::close(fd);
    return sent;
}

} // namespace ondara::bench
