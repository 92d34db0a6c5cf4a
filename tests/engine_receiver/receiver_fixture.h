/*
 * Supplies the receiver tests with a fixture, an observer that records what the engine reports,
 * and blocking socket helpers to play the remote side. A test describes its rows with SetRow,
 * refines them with SetInterface or a generator setter, calls Start, exchanges bytes through the
 * peers and polls Status until the engine's threads have caught up. SetRow comes first because it
 * resets the interface of the row. TearDown stops and joins the rows even when an assertion has
 * left the test early.
 */
#pragma once

// A receive run on loopback: rows set up in a private image, started and stopped through the
// engine's Start/Stop Receiving, and small peers made of plain sockets.

#include "common/text_field.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/second_ring.h"
#include "main_program/engine/traffic_header.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/fake_cnx_page_services.h"
#include "tests/support/test_net.h"
#include "tests/support/traffic_test.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara::test {

// As the second clock of the traffic it keeps the per-second counts in a single ring slot, which
// SequenceErrors works out from the same value.
inline std::uint64_t FixedSecond() {
    return 5000;
}

// The engine's threads call the overrides while the test thread reads, so both sides take m_lock
// and the getters return copies.
class RecordingReceiverObserver final : public EngineObserver {
public:
    // The inner block releases m_lock before `forward` runs: a callback that calls ErrorRows() or
    // Refreshes() would otherwise deadlock on the same mutex. An entry reads "3:text" for row 3.
    void ReceiverErrorRow(int cnx, const std::string& message) override {
        {
            std::lock_guard lock(m_lock);
            errorRows.push_back(std::to_string(cnx) + ":" + message);
        }
        if (forward) {
            forward(cnx);
        }
    }
    void ShowReceiverMessage(const std::string& title, const std::string& text) override {
        std::lock_guard lock(m_lock);
        messages.push_back(title + "|" + text);
    }
    // Only the number of refreshes is kept; which row it was goes to `forward` alone.
    void RefreshReceiverRow(int cnx) override {
        {
            std::lock_guard lock(m_lock);
            ++refreshes;
        }
        if (forward) {
            forward(cnx);
        }
    }
    std::vector<std::string> ErrorRows() {
        std::lock_guard lock(m_lock);
        return errorRows;
    }
    std::vector<std::string> Messages() {
        std::lock_guard lock(m_lock);
        return messages;
    }
    int Refreshes() {
        std::lock_guard lock(m_lock);
        return refreshes;
    }

    // Also told of each error row and row refresh, on the engine's thread, as the page would be;
    // set before the rows start.
    std::function<void(int cnx)> forward;

private:
    std::mutex m_lock;
    std::vector<std::string> errorRows;
    std::vector<std::string> messages;
    int refreshes = 0;
};

// An owned test socket.
class Fd final {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Leaves -1 in the source, so that its destructor does not close the descriptor a second time.
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    // Swapping hands the old descriptor to the source, which closes it when it is destroyed. In
    // `fd = Fd()` the source is a temporary, so the old socket is closed by the end of that
    // statement.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Takes dotted IPv4 text and a port in host byte order; port 0 leaves the choice to the system on
// bind.
inline sockaddr_in Loopback4(const char* address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A UDP peer bound to source (port chosen by the system), with a receive time-out that only a
// failing test reaches.
inline Fd BindUdpPeer(const char* source = "127.0.0.1") {
    Fd fd(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in a = Loopback4(source, 0);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    timeval tv{20, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper: the
// calling test carries on with the failure recorded. SendAll works the same way.
inline void SendTo(const Fd& fd, int port, const std::vector<std::uint8_t>& data,
                   const char* to = "127.0.0.1") {
    sockaddr_in a = Loopback4(to, port);
    ASSERT_EQ(::sendto(fd.get(), data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
              static_cast<ssize_t>(data.size()));
}

// One datagram, or an empty vector after the time-out.
inline std::vector<std::uint8_t> ReceiveDatagram(const Fd& fd) {
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so a datagram is not cut short.
    std::vector<std::uint8_t> buffer(70000);
    const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
    // An error or time-out (-1) and a datagram without data (0) both come back as an empty vector.
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
}

// A TCP peer connected from source to the port, with a receive time-out that only a failing test
// reaches.
inline Fd ConnectTcpPeer(int port, const char* source = "127.0.0.1") {
    Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    // Binding before connecting fixes the address the receiver sees, so a test can pose as
    // different peers on loopback.
    sockaddr_in from = Loopback4(source, 0);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from);
    timeval tv{20, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in to = Loopback4("127.0.0.1", port);
    // On failure the caller gets an Fd holding -1, and the unconnected socket is closed as `fd`
    // goes out of scope.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return Fd();
    return fd;
}

// A TCP send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a connection
// closed by the receiver an error that ASSERT_GT reports, instead of a SIGPIPE that would end the
// test program.
inline void SendAll(const Fd& fd, const std::vector<std::uint8_t>& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd.get(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        sent += static_cast<std::size_t>(n);
    }
}

// Reads exactly n bytes (fewer when the peer closes or the time-out passes).
inline std::vector<std::uint8_t> ReadBytes(const Fd& fd, std::size_t n) {
    // A test can ask for more than it expects in order to see the connection close: asking for
    // 20000 when 10000 are sent returns 10000 only after the close, or after the time-out.
    std::vector<std::uint8_t> data(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd.get(), data.data() + got, n - got, 0);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    data.resize(got);
    return data;
}

// A record as a sender writes it: header with SenderMagic, then the payload.
inline std::vector<std::uint8_t> Record(std::uint32_t sequence, const std::vector<std::uint8_t>& payload,
                                        std::uint32_t magic = SenderMagic) {
    std::vector<std::uint8_t> packet(kTrafficHeaderSize + payload.size());
    // The length written is that of the payload alone, while the packet is kTrafficHeaderSize
    // longer. Passing ReceiverMagic as `magic` gives a record that does not come from a sender.
    WriteTrafficHeader(packet.data(), magic, sequence, 1000 + sequence, payload.size());
    std::copy(payload.begin(), payload.end(), packet.begin() + kTrafficHeaderSize);
    return packet;
}

// A repeatable pattern, reduced modulo 256: seed 1 gives 1, 8, 15, and index 37 gives 260, stored
// as 4. It repeats only after 256 bytes, so lost or shifted data shows up in a comparison.
inline std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A packet generator with the header: packetCount packets of `size` bytes (header included) of 'A',
// delayMs apart.
inline void PacketGenerator(TrafficGeneratorParameters& g, int packetCount, int size, int delayMs) {
    // A packetCount of 0 runs until stopped. The two rate switches are left as they are;
    // SetPacketGenerator clears them for a row.
    g.generatorType = 1;
    g.packetCount = packetCount;
    g.rttHeader = 1;
    g.sizeMode = 0;
    g.sizeFixed = size;
    g.delayMode = 0;
    g.delayFixed = delayMs;
    g.contentMode = 0;
    g.contentFixed = 'A';
}

class ReceiverTest : public TrafficTest {
protected:
    void SetUp() override {
        traffic.clock.SetSecondClock(&FixedSecond);
        ClearAllCnxStatus(traffic);
        context->rows.receiverPageExists = true;
        // Fills the image with defaults, so the values a test run depends on have to be written
        // after it.
        FillDefaultContext(*image, 0);
        image->unitaryMode = 1;
        // Keeps the file-transfer port away from the ports the tests listen on; the plan test uses
        // port 1 on purpose to meet the refusal.
        image->fileTransferPort = 1;
        for (int n = 0; n < kCnxCount; ++n) {
            // The address is held both in the image and in the row state. Both are emptied, so
            // that a row the test does not set up carries no address.
            CopyText(image->ReceiverCnx[n].address, "");
            context->rows.UpdateReceiver(n, [](ReceiverRow& row) { row.addressText.clear(); });
        }
        // Five seconds; a test that needs a shorter limit changes it before Start.
        settings.tcpInactivityMs = 5000;
        settings.udpInactivityMs = 5000;
    }

    // Stop has to come before JoinThreads, which would otherwise wait for rows that are still
    // serving. It also runs after tests that have already called Stop.
    void TearDown() override {
        receiver.Stop(context->rows);
        receiver.JoinThreads();
    }

    CnxParameters& Row(int n) { return image->ReceiverCnx[n]; }

    // A row the checks accept: address, protocol, port, working mode, destination file.
    void SetRow(int n, std::int32_t protocol, int port, std::int32_t mode,
                const std::string& address = "ANY_ADDRESS", const std::string& file = "") {
        CnxParameters& r = Row(n);
        CopyText(r.address, address);
        CopyText(r.interfaceText, "Undefined");
        CopyText(r.destinationFile, file);
        r.protocol = protocol;
        r.port = port;
        r.receiverMode = mode;
        r.ipVersion = kIpVersion4;
        r.ipv6Destination = 0;
        // The plan is made from the image and the row state together, so the same choice is
        // written to both. A protocol that is neither TCP nor UDP is shown as SCTP.
        context->rows.UpdateReceiver(n, [&](ReceiverRow& row) {
            row.addressText = address;
            row.protocolSelection = protocol == kProtocolTcp   ? kRowTcp
                                    : protocol == kProtocolUdp ? kRowUdp
                                                               : kRowSctp;
            row.modeSelection = mode;
            row.unresolvedFlag = false;
            row.binding = {};
        });
    }

    // Row n's packet generator (PacketGenerator) without a bit or packet rate.
    void SetPacketGenerator(int n, int packetCount, int size, int delayMs) {
        TrafficGeneratorParameters& g = Row(n).generator;
        PacketGenerator(g, packetCount, size, delayMs);
        g.useBitRate = 0;
        g.usePacketRate = 0;
    }

    // Ties the row to a local interface address.
    void SetInterface(int n, const char* ipv4) {
        // The text and the binding must name the same address, as they would for an interface
        // picked on the page. Call it after SetRow, which puts back "Undefined" and an empty
        // binding.
        CopyText(Row(n).interfaceText, std::string("lo (IPv4 Address: ") + ipv4 + ")");
        InterfaceBinding binding;
        ::inet_pton(AF_INET, ipv4, &binding.ipv4Address);
        context->rows.SetBinding(true, n, binding);
    }

    bool Start() { return receiver.Start(*context, pages, settings); }
    void Stop() { receiver.Stop(context->rows); }

    ReceiverCnxStatus& Status(int n) { return Receiver(n); }
    // Reads the one slot that the fixed clock selects, 5000 % kRingSlots.
    std::uint64_t SequenceErrors(int n) {
        return traffic.ReceiverErrorRings[static_cast<std::size_t>(n)].Slot(
            EventKind::kCount, static_cast<int>(FixedSecond() % kRingSlots));
    }

    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    // Points into the ContextState created just above, so it must be declared after `context`. It
    // does not follow a replacement: a test that swaps `context` must not use `image`, Row or
    // SetRow afterwards.
    ContextImage* image = &context->LiveContextImage;
    MainSettings settings;
    FakeCnxPageServices pages;
    RecordingReceiverObserver observer;
    // Declared last and so destroyed first, while the observer, the pages and the context it
    // worked with still exist.
    ReceiverControl receiver{traffic, observer, test::OwnRights()};
};

} // namespace ondara::test
