// The client against a server that announces big-endian integers (drep 0x00) in every PDU it sends:
// the bind_ack, the responses and the faults, as a DCE run time on a big-endian machine does.

#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_proxy.h"
#include "automation_interface/command_result.h"
#include "platform/rpc/rpc_client.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/echo_calls.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// NDR scalars in big-endian order, aligned from the start of the buffer.
class BigEndianWriter final {
public:
    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value >> 8));
        U8(static_cast<std::uint8_t>(value));
    }
    void U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value >> 16));
        U16(static_cast<std::uint16_t>(value));
    }
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    // Pads with zero bytes until the buffer size is a multiple of `alignment`, which must not be
    // zero. A size that is already a multiple gets no padding. In a PDU the count includes the 16
    // header bytes; in a bare stub it starts at the stub's first byte.
    void Align(std::size_t alignment) {
        while (m_bytes.size() % alignment != 0)
            U8(0);
    }
    void SyntaxId(const rpc::SyntaxId& syntax) {
        U32(syntax.uuid.timeLow);
        U16(syntax.uuid.timeMid);
        U16(syntax.uuid.timeHiAndVersion);
        U8(syntax.uuid.clockSeqHiAndReserved);
        U8(syntax.uuid.clockSeqLow);
        Bytes(syntax.uuid.node, sizeof syntax.uuid.node);
        // Both halves travel as one 32-bit integer with the major version in the low half, so 2.0
        // goes out as 00 00 00 02.
        U32(static_cast<std::uint32_t>(syntax.versionMajor) | std::uint32_t{syntax.versionMinor} << 16);
    }
    // The common header; frag_length is filled in by Take.
    void Header(PduType type, std::uint8_t flags, std::uint32_t callId, bool littleEndian = false) {
        U8(5);
        U8(0);
        U8(static_cast<std::uint8_t>(type));
        U8(flags);
        const std::uint8_t drep[4] = {static_cast<std::uint8_t>(littleEndian ? 0x10 : 0x00), 0, 0, 0};
        Bytes(drep, sizeof drep);
        m_littleEndian = littleEndian;
        m_header = true;
        // Placeholder for frag_length, followed by an auth_length of zero: these PDUs carry no
        // authentication trailer.
        U16(0);
        U16(0);
        // Copies the integer as it lies in memory, which gives little-endian bytes on a
        // little-endian host.
        if (littleEndian)
            Bytes(&callId, 4);
        else
            U32(callId);
    }
    // Fills in frag_length when a header was written.
    std::vector<std::uint8_t> Take() {
        // Without a header the bytes are a bare stub and must stay as written; a four-byte stub
        // has no offset 8 at all, and `at` would throw. With one, a 60-byte bind_ack gets 00 3C
        // here, or 3C 00 when little-endian.
        if (m_header) {
            const auto size = static_cast<std::uint16_t>(m_bytes.size());
            const std::uint8_t high = static_cast<std::uint8_t>(size >> 8);
            const std::uint8_t low = static_cast<std::uint8_t>(size);
            m_bytes.at(8) = m_littleEndian ? low : high;
            m_bytes.at(9) = m_littleEndian ? high : low;
        }
        return std::move(m_bytes);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_littleEndian = false;
    bool m_header = false;
};

// A reply: its stub split into fragments, each announcing its own byte order; or a fault.
struct Reply {
    // Sent in order, one response PDU each. With neither fragments nor a fault nothing is sent,
    // and the caller waits for its own timeout.
    std::vector<Bytes> fragments;
    std::vector<bool> littleEndian; // per fragment; big-endian when missing
    // When set, it is sent in place of the fragments.
    std::optional<std::uint32_t> fault;
};

// Serves one connection at a time on 127.0.0.1: acknowledges the bind, then answers every request
// with what the handler returns for its opnum and stub.
class BigEndianServer final {
public:
    using Handler = std::function<Reply(std::uint16_t opnum, const Bytes& stub)>;

    // The handler runs on the server's thread, so whatever it captures by reference must outlive
    // the server. The socket listens before the constructor returns, so a client may connect at
    // once, even if the thread has not reached its first accept.
    explicit BigEndianServer(Handler handler) : m_handler(std::move(handler)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is still zero, so the system picks a free one; getsockname reads
        // it back below. EXPECT is used since a fatal assertion cannot return from a constructor.
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // The flag ends the loops in Run and ReadExact, and the listener is closed after the join so
    // that the thread never polls a descriptor number that has been reused.
    ~BigEndianServer() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    std::uint16_t Port() const { return m_port; }

private:
    void Run() {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            // Waits in slices of 50 ms so that a stop is noticed soon even when no client comes. A
            // timeout and an interrupted wait both lead back to the check of m_stop.
            if (::poll(&ready, 1, 50) != 1)
                continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Serve(fd);
            ::close(fd);
        }
    }

    // One whole PDU, or nothing once the peer closes or stays silent past the bound.
    std::optional<Bytes> ReadPdu(int fd) {
        Bytes pdu(kHeaderSize);
        if (!ReadExact(fd, pdu.data(), kHeaderSize))
            return std::nullopt;
        const std::optional<PduHeader> header = DecodeHeader(pdu);
        if (!header)
            return std::nullopt;
        pdu.resize(header->fragLength);
        if (!ReadExact(fd, pdu.data() + kHeaderSize, pdu.size() - kHeaderSize))
            return std::nullopt;
        return pdu;
    }

    // Collects partial receives until `size` bytes are there. A close or a receive error gives
    // false, as does a stop before the last byte; silence alone just repeats the 50 ms wait.
    bool ReadExact(int fd, std::uint8_t* data, std::size_t size) {
        std::size_t got = 0;
        while (got < size && !m_stop) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1)
                continue;
            const ssize_t n = ::recv(fd, data + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return got == size;
    }

    static void Send(int fd, const Bytes& pdu) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would kill the test process. A failed assertion here leaves Send alone; Serve goes
        // on to its next step.
        ASSERT_EQ(::send(fd, pdu.data(), pdu.size(), MSG_NOSIGNAL), static_cast<ssize_t>(pdu.size()));
    }

    void Serve(int fd) {
        // Gathers the request's fragments across loop passes until one has the last-fragment flag.
        // It is cleared after the handler ran, so a further call on this connection starts empty.
        Bytes stub;
        while (const std::optional<Bytes> pdu = ReadPdu(fd)) {
            // Safe to dereference: ReadPdu returned this PDU after decoding the same header bytes.
            const PduHeader header = *DecodeHeader(*pdu);
            if (header.type == PduType::kBind) {
                const std::optional<BindBody> bind = DecodeBind(*pdu);
                ASSERT_TRUE(bind);
                BigEndianWriter w;
                w.Header(PduType::kBindAck, kPfcFirstFrag | kPfcLastFrag, header.callId);
                w.U16(kMinFragmentSize);
                w.U16(kMinFragmentSize);
                w.U32(0x5678);
                const char port[] = "135";
                // The length counts the terminating null, so it is 4. The address then ends at
                // offset 30 (16 header bytes, 8 for the sizes and the 32-bit field, 2 for the
                // length, 4 for the text), and Align adds two bytes to put the result list at 32.
                w.U16(sizeof port);
                w.Bytes(port, sizeof port);
                w.Align(4);
                // One result, whatever the number of contexts in the bind: accepted, with NDR as
                // the transfer syntax.
                w.U8(1);
                w.U8(0);
                w.U16(0);
                w.U16(kResultAcceptance);
                w.U16(kReasonNotSpecified);
                w.SyntaxId(NdrTransferSyntax());
                Send(fd, w.Take());
                continue;
            }
            const std::optional<RequestBody> request = DecodeRequest(*pdu);
            ASSERT_TRUE(request);
            stub.insert(stub.end(), request->stub.begin(), request->stub.end());
            if ((header.flags & kPfcLastFrag) == 0)
                continue;
            const Reply reply = m_handler(request->opnum, stub);
            stub.clear();
            if (reply.fault) {
                BigEndianWriter w;
                w.Header(PduType::kFault, kPfcFirstFrag | kPfcLastFrag, header.callId);
                w.U32(0);
                w.U16(0);
                w.U8(0);
                w.U8(0);
                // The status lies at offset 24, after the 16-byte header and 8 bytes laid out as
                // in a response.
                w.U32(*reply.fault);
                w.U32(0);
                Send(fd, w.Take());
                continue;
            }
            for (std::size_t i = 0; i < reply.fragments.size(); ++i) {
                std::uint8_t flags = 0;
                if (i == 0)
                    flags |= kPfcFirstFrag;
                if (i + 1 == reply.fragments.size())
                    flags |= kPfcLastFrag;
                // Fragments beyond the end of the list count as big-endian, so an empty list makes
                // the whole reply big-endian.
                const bool little = i < reply.littleEndian.size() && reply.littleEndian[i];
                BigEndianWriter w;
                w.Header(PduType::kResponse, flags, header.callId, little);
                // The hint is this fragment's own size, not the size of the whole stub.
                const auto hint = static_cast<std::uint32_t>(reply.fragments[i].size());
                if (little)
                    w.Bytes(&hint, 4);
                else
                    w.U32(hint);
                w.U16(0); // context id 0 reads the same either way
                w.U8(0);
                w.U8(0);
                // The stub bytes go out untouched: the flag changes what the header announces, and
                // the handler must supply bytes in the matching order.
                w.Bytes(reply.fragments[i].data(), reply.fragments[i].size());
                Send(fd, w.Take());
            }
        }
    }

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

using test::Bounded;

Bytes BigEndian32(std::uint32_t value) {
    BigEndianWriter w;
    w.U32(value);
    return w.Take();
}

// Reads with the reader's default order, unlike the replies, which are read in the order the call
// result reports.
std::int32_t LittleEndianIntOf(const Bytes& stub) {
    NdrReader r(stub);
    const std::int32_t value = r.I32();
    EXPECT_TRUE(r.Ok());
    return value;
}

TEST(RpcClientBigEndianServer, RepliesAreReadInTheAnnouncedByteOrder) {
    // Opnum 0 adds one; the reply comes whole, in two fragments, or with the byte order changing
    // between its fragments (which no stub can be read from).
    struct Case {
        const char* name;
        std::vector<Bytes> fragments;
        std::vector<bool> littleEndian;
        RpcStatus status;
    };
    // The expected value has four different bytes, so a swapped read gives 0x05030201 and fails.
    // The split cases cut the integer in the middle: 01 02 and 03 05 make a value only once
    // joined.
    const Case cases[] = {
        {"one fragment", {BigEndian32(0x01020305)}, {}, RpcStatus::kOk},
        {"two fragments", {Bytes{0x01, 0x02}, Bytes{0x03, 0x05}}, {}, RpcStatus::kOk},
        {"order changes", {Bytes{0x01, 0x02}, Bytes{0x03, 0x05}}, {false, true}, RpcStatus::kProtocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BigEndianServer server([&](std::uint16_t opnum, const Bytes& stub) {
            EXPECT_EQ(opnum, 0);
            EXPECT_EQ(LittleEndianIntOf(stub), 0x01020304); // the client's own stub stays little-endian
            return Reply{c.fragments, c.littleEndian, std::nullopt};
        });
        RpcBinding binding("127.0.0.1", server.Port(), test::EchoInterface::Id(), Bounded());
        NdrWriter in;
        in.I32(0x01020304);
        const RpcCallResult result = binding.Call(0, in.Buffer());
        ASSERT_EQ(result.status, c.status);
        // A failed call has no result to decode.
        if (c.status != RpcStatus::kOk)
            continue;
        EXPECT_FALSE(result.littleEndian);
        // The stub is handed over as received, so the reader has to be told its byte order.
        NdrReader out(result.stub, result.littleEndian);
        EXPECT_EQ(out.I32(), 0x01020305);
        EXPECT_TRUE(out.Ok());
    }
}

TEST(RpcClientBigEndianServer, FaultStatusIsReadInTheAnnouncedByteOrder) {
    BigEndianServer server([](std::uint16_t, const Bytes&) { return Reply{{}, {}, kFaultOpRangeError}; });
    RpcBinding binding("127.0.0.1", server.Port(), test::EchoInterface::Id(), Bounded());
    const RpcCallResult result = binding.Call(2, {});
    EXPECT_EQ(result.status, RpcStatus::kFault);
    EXPECT_EQ(result.faultStatus, kFaultOpRangeError);
}

TEST(RpcClientBigEndianServer, AutomationProxyReadsBigEndianResults) {
    CommandResult sent{};
    sent.severity[0] = 2;
    // Copies the 18 characters without a terminator; the bytes after them are already zero from
    // the initialisation.
    std::memcpy(sent.text, "Command successful", 18);
    BigEndianServer server([&](std::uint16_t opnum, const Bytes&) {
        BigEndianWriter w;
        if (opnum == kOpExecuteSenderCommand) {
            // The result record is bytes only; the procedure's value follows it.
            w.Bytes(sent.severity, sizeof sent.severity);
            w.Bytes(sent.text, sizeof sent.text);
            w.Align(4);
            // Goes out as FF FF FF FD; read in the wrong order it would be -33554433 instead of
            // -3.
            w.U32(static_cast<std::uint32_t>(-3));
        } else {
            // Answers any other opnum, here the version call. A swapped read would give
            // 0x00070200.
            w.U32(0x00020700);
        }
        return Reply{{w.Take()}, {}, std::nullopt};
    });
    AutomationProxy proxy("127.0.0.1", server.Port(), Bounded());
    const AutomationCall version = proxy.VersionOfODV2();
    ASSERT_TRUE(version.Ok());
    EXPECT_EQ(version.value, 0x00020700);

    CommandMessage message{};
    message.code = 0;
    CommandResult received{};
    const AutomationCall command = proxy.ExecuteSenderCommand(message, received);
    ASSERT_TRUE(command.Ok());
    EXPECT_EQ(command.value, -3);
    // Compares the whole records, so bytes the proxy left unset or shifted show up too; `received`
    // started as zeros.
    EXPECT_EQ(std::memcmp(&received, &sent, sizeof sent), 0);
}

} // namespace
} // namespace ondara::platform::rpc
