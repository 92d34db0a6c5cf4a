/*
 * Records the IPv4 UDP datagrams on lo that involve a watched port, with their kernel timestamps.
 * The constructor opens the packet socket and starts the reader thread; if the socket cannot be
 * opened, bound or set to give timestamps, m_fd stays -1 and no thread runs. Run fills m_seen
 * alone until Finish raises m_stop and joins it, after which Finish reads the drop count and hands
 * the samples over.
 */
#include "bench/lo_capture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace ondara::bench {

LoCapture::LoCapture(std::vector<int> ports) : m_ports(std::move(ports)) {
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (fd < 0)
        return;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    const int on = 1;
    // Large enough for a 10,000 packets/s run to be read in bursts.
    const int buffer = 64 * 1024 * 1024;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
        ::close(fd);
        return;
    }
    // The forced size may exceed the system's rmem_max but needs CAP_NET_ADMIN; without it the
    // plain option gets whatever that limit allows.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    m_fd = fd;
    m_seen.reserve(1 << 20);
    m_thread = std::thread([this] { Run(); });
}

LoCapture::~LoCapture() {
    // The reader must be joined before the descriptor is closed, as it still polls it.
    Finish();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<CapturedDatagram> LoCapture::Finish() {
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
        // Reading these statistics resets them in the kernel, so they are fetched once, within the
        // joinable branch.
        tpacket_stats stats{};
        socklen_t length = sizeof stats;
        if (::getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0)
            m_drops = stats.tp_drops;
    }
    return std::move(m_seen);
}

void LoCapture::Run() {
    std::uint8_t packet[2048];
    alignas(cmsghdr) std::uint8_t control[256];
    bool draining = false;
    for (;;) {
        // Once stop is seen, poll no longer waits, and the loop ends at the first poll that finds
        // nothing queued. On an idle socket the stop is noticed within about 20 ms.
        if (m_stop && !draining)
            draining = true;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, draining ? 0 : 20) <= 0) {
            if (draining)
                return;
            continue;
        }
        sockaddr_ll from{};
        iovec io{packet, sizeof packet};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &m, MSG_DONTWAIT);
        // lo shows every packet twice, going out and coming in: the incoming copy counts.
        if (n < static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr)) || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        const auto* ip = reinterpret_cast<const iphdr*>(packet);
        if (ip->protocol != IPPROTO_UDP)
            continue;
        // The header length counts 32-bit words: 5 means 20 bytes, and options make it longer, so
        // the size is checked again.
        const std::size_t ipLength = static_cast<std::size_t>(ip->ihl) * 4;
        if (static_cast<std::size_t>(n) < ipLength + sizeof(udphdr))
            continue;
        udphdr udp;
        std::memcpy(&udp, packet + ipLength, sizeof udp);
        const int source = ntohs(udp.source);
        const int destination = ntohs(udp.dest);
        // If both ports are watched, the destination wins and the datagram is recorded once.
        const bool towards = std::find(m_ports.begin(), m_ports.end(), destination) != m_ports.end();
        if (!towards && std::find(m_ports.begin(), m_ports.end(), source) == m_ports.end())
            continue;
        CapturedDatagram d;
        d.port = towards ? destination : source;
        d.towardsPort = towards;
        // Taken from the UDP header, as n stops at the 2048-byte buffer: a length field of 520
        // gives 512.
        d.length = static_cast<std::uint32_t>(ntohs(udp.len) - sizeof(udphdr));
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS) {
                timespec t;
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                d.timeNs = static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
            }
        }
        m_seen.push_back(d);
    }
}

std::vector<CapturedDatagram> OfPort(const std::vector<CapturedDatagram>& seen, int port) {
    std::vector<CapturedDatagram> mine;
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(mine),
                 [port](const CapturedDatagram& d) { return d.port == port; });
    return mine;
}

} // namespace ondara::bench
