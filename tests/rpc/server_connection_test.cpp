/*
 * Runs the server side of an RPC connection without a socket. A test hands whole PDUs to
 * ServerConnection::HandlePdu, which appends the replies to a list and returns whether the
 * connection stays open. ServerCore holds what connections share, namely the interfaces, the
 * options, the port text and the gate that limits running calls, while a connection keeps its own
 * contexts and the request it is collecting. A bind has to be accepted before calls can be made.
 * The tests go from negotiation and single calls to fragments, limits and randomly damaged input.
 */
#include "platform/rpc/server_connection.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc/header_only_pdu.h"

#include <gtest/gtest.h>

#include <random>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::EchoInterface;

// A well-formed id that no test registers, so a context asking for it has to be rejected.
SyntaxId UnknownSyntax() {
    return {*ParseUuid("11111111-2222-3333-4444-555555555555"), 1, 0};
}

// Gives each test a core that serves EchoInterface and one connection that is not yet bound. Tests
// that expect the connection to close, or that need other options, make their own.
class ServerConnectionTest : public ::testing::Test {
protected:
    ServerConnectionTest() : core(Options()) {
        core.RegisterInterface(echo);
        core.SetPortText("1003");
    }
    static RpcServerOptions Options() {
        RpcServerOptions options;
        // Small enough for the oversize test to pass it with 3000-byte fragments, yet large enough
        // for the 3004-byte stub of the fragment test.
        options.maxCallSize = 4096;
        return options;
    }

    // Feeds one PDU; returns the PDUs sent back and whether the connection stays open.
    std::pair<std::vector<Bytes>, bool> Feed(const Bytes& pdu) {
        std::vector<Bytes> out;
        const bool open = connection.HandlePdu(pdu, out);
        return {out, open};
    }

    // Sends a bind as call 1 and expects exactly one acknowledgement. maxRecvFrag is what the
    // client says it can receive, and it bounds the size of the fragments the server sends.
    BindAckBody Bind(std::vector<ContextElement> contexts, std::uint16_t maxRecvFrag = kDefaultFragmentSize) {
        BindBody bind;
        bind.maxRecvFrag = maxRecvFrag;
        bind.contexts = std::move(contexts);
        auto [out, open] = Feed(EncodeBind(PduType::kBind, 1, bind));
        EXPECT_TRUE(open);
        EXPECT_EQ(out.size(), 1u);
        const std::optional<BindAckBody> ack = out.empty() ? std::nullopt : DecodeBindAck(out[0]);
        EXPECT_TRUE(ack);
        // A missing or unreadable answer becomes an ack without results, so the callers fail on
        // their count of results and do not dereference an empty optional.
        return ack.value_or(BindAckBody{});
    }

    // Binds context 0 to the echo interface, the state that most of the call tests start from.
    void BindEcho(std::uint16_t maxRecvFrag = kDefaultFragmentSize) {
        const BindAckBody ack = Bind({{0, EchoInterface::Id(), {NdrTransferSyntax()}}}, maxRecvFrag);
        ASSERT_EQ(ack.results.size(), 1u);
        ASSERT_EQ(ack.results[0].result, kResultAcceptance);
    }

    // The argument and the reply of operation 0 are both a single integer, so this also builds the
    // expected answers: AddOneStub(42) for a call with 41.
    static Bytes AddOneStub(std::int32_t value) {
        NdrWriter w;
        w.I32(value);
        return w.Take();
    }

    std::shared_ptr<EchoInterface> echo = std::make_shared<EchoInterface>();
    // The connection is built from the core, so the core has to be declared before it and is
    // destroyed after it.
    ServerCore core;
    ServerConnection connection{core};
};

// A context to offer and the answer it should get. The reason matters for rejections; the other
// rows have 0 there.
struct ContextCase {
    const char* name;
    SyntaxId abstractSyntax;
    std::vector<SyntaxId> transfers;
    std::uint16_t result;
    std::uint16_t reason;
};

// All rows travel in a single bind, and each context is judged by itself: a rejected one does not
// spoil the others. The served interface is version 1.2, so a client asking for 1.1 is accepted,
// while 1.3 promises more than the server has and 2.x is another major version.
TEST_F(ServerConnectionTest, NegotiatesEachPresentationContext) {
    SyntaxId olderMinor = EchoInterface::Id();
    olderMinor.versionMinor = 1;
    SyntaxId newerMinor = EchoInterface::Id();
    newerMinor.versionMinor = 3;
    SyntaxId otherMajor = EchoInterface::Id();
    otherMajor.versionMajor = 2;
    // This id stands in the place of a transfer syntax but asks for bind-time feature negotiation,
    // so the answer is a negotiate_ack and not an acceptance.
    SyntaxId feature = {*ParseUuid("6cb71c2c-9812-4540-0300-000000000000"), 1, 0};
    const ContextCase cases[] = {
        {"ndr", EchoInterface::Id(), {NdrTransferSyntax()}, kResultAcceptance, 0},
        {"ndr64 then ndr",
         EchoInterface::Id(),
         {Ndr64TransferSyntax(), NdrTransferSyntax()},
         kResultAcceptance,
         0},
        {"older minor", olderMinor, {NdrTransferSyntax()}, kResultAcceptance, 0},
        {"ndr64 only",
         EchoInterface::Id(),
         {Ndr64TransferSyntax()},
         kResultProviderRejection,
         kReasonTransferSyntaxesNotSupported},
        {"no transfer syntax",
         EchoInterface::Id(),
         {},
         kResultProviderRejection,
         kReasonTransferSyntaxesNotSupported},
        {"unknown interface",
         UnknownSyntax(),
         {NdrTransferSyntax()},
         kResultProviderRejection,
         kReasonAbstractSyntaxNotSupported},
        {"newer minor",
         newerMinor,
         {NdrTransferSyntax()},
         kResultProviderRejection,
         kReasonAbstractSyntaxNotSupported},
        {"other major",
         otherMajor,
         {NdrTransferSyntax()},
         kResultProviderRejection,
         kReasonAbstractSyntaxNotSupported},
        {"feature negotiation", EchoInterface::Id(), {feature}, kResultNegotiateAck, 0},
    };
    std::vector<ContextElement> contexts;
    // The row index serves as the context id. Results come back in the order of the request, which
    // lets the loop below match them by index.
    for (std::uint16_t i = 0; i < std::size(cases); ++i) {
        contexts.push_back({i, cases[i].abstractSyntax, cases[i].transfers});
    }
    const BindAckBody ack = Bind(contexts);
    EXPECT_EQ(ack.secondaryAddress, "1003");
    // The bind leaves the group at 0, which asks for a new one, so the server has to name it.
    EXPECT_NE(ack.assocGroupId, 0u);
    ASSERT_EQ(ack.results.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ack.results[i].result, cases[i].result) << cases[i].name;
        EXPECT_EQ(ack.results[i].reason, cases[i].reason) << cases[i].name;
        // The answer names NDR exactly when the context was accepted, even if the client listed
        // NDR64 first.
        EXPECT_EQ(ack.results[i].transferSyntax == NdrTransferSyntax(), cases[i].result == kResultAcceptance)
            << cases[i].name;
    }
}

// A bind that is refused as a whole is answered by one bind_nak with its reason, and then the
// connection closes. Rejected contexts differ from this: they are reported inside an ordinary
// bind_ack.
TEST_F(ServerConnectionTest, RefusedBindsGetANakAndClose) {
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
    Bytes authenticated = EncodeBind(PduType::kBind, 1, bind);
    authenticated.insert(authenticated.end(),
                         {0x0a, 0x06, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}); // NTLM trailer + token
    // The trailer was added after encoding, so the length has to be corrected by hand: 72 + 12 =
    // 84, which fits in the low byte.
    authenticated[8] = static_cast<std::uint8_t>(authenticated.size());
    // The authentication length counts the 4-byte token alone.
    authenticated[10] = 4;
    Bytes oldVersion = EncodeBind(PduType::kBind, 1, bind);
    oldVersion[0] = 4;
    BindBody empty;
    const struct {
        const char* name;
        Bytes pdu;
        std::uint16_t reason;
    } cases[] = {
        {"authenticated", authenticated, kNakAuthenticationTypeNotRecognized},
        {"version 4", oldVersion, kNakProtocolVersionNotSupported},
        {"no context", EncodeBind(PduType::kBind, 1, empty), kNakReasonNotSpecified},
    };
    for (const auto& c : cases) {
        // Each case closes its connection, so none can be reused for the next.
        ServerConnection fresh(core);
        std::vector<Bytes> out;
        EXPECT_FALSE(fresh.HandlePdu(c.pdu, out)) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        const std::optional<BindNakBody> nak = DecodeBindNak(out[0]);
        ASSERT_TRUE(nak) << c.name;
        EXPECT_EQ(nak->reason, c.reason) << c.name;
    }
}

// A fault ends the call but not the connection, which is why one bound connection can serve the
// whole table. Opnum 3 is the first one past the three operations, context 5 was never bound, and
// the last row claims 0x7fffffff bytes but brings one.
TEST_F(ServerConnectionTest, CallsAndTheirFaults) {
    BindEcho();
    const struct {
        const char* name;
        std::uint16_t contextId;
        std::uint16_t opnum;
        Bytes stub;
        std::uint32_t fault; // 0: a response
    } cases[] = {
        {"add one", 0, 0, AddOneStub(41), 0},
        {"unknown opnum", 0, 3, AddOneStub(41), kFaultOpRangeError},
        {"unknown context", 5, 0, AddOneStub(41), kFaultUnknownInterface},
        {"short stub", 0, 0, Bytes{1, 2}, kFaultBadStubData},
        {"empty stub", 0, 1, Bytes{}, kFaultBadStubData},
        {"count beyond stub", 0, 1, Bytes{0xff, 0xff, 0xff, 0x7f, 1}, kFaultBadStubData},
    };
    // The bind was call 1. Each reply has to repeat the id of its own request.
    std::uint32_t callId = 2;
    for (const auto& c : cases) {
        auto [out, open] =
            Feed(EncodeRequest(callId, kPfcFirstFrag | kPfcLastFrag, 0, c.contextId, c.opnum, c.stub));
        EXPECT_TRUE(open) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        const std::optional<PduHeader> header = DecodeHeader(out[0]);
        EXPECT_EQ(header->callId, callId) << c.name;
        if (c.fault == 0) {
            const std::optional<ResponseBody> response = DecodeResponse(out[0]);
            ASSERT_TRUE(response) << c.name;
            EXPECT_EQ(Bytes(response->stub.begin(), response->stub.end()), AddOneStub(42));
        } else {
            const std::optional<FaultBody> fault = DecodeFault(out[0]);
            ASSERT_TRUE(fault) << c.name;
            EXPECT_EQ(fault->status, c.fault) << c.name;
            // The flag tells the client that the call had no effect. It is expected as well for
            // the bad-stub faults, which come out of Dispatch itself.
            EXPECT_NE(header->flags & kPfcDidNotExecute, 0) << c.name;
        }
        ++callId;
    }
}

// Turns an encoded little-endian request into a big-endian one by swapping its nonzero integers:
// fragment length, call id and allocation hint. Context, opnum and authentication length are 0 and
// read the same either way.
TEST_F(ServerConnectionTest, BigEndianCallerIsUnderstood) {
    BindEcho();
    Bytes pdu = EncodeRequest(7, kPfcFirstFrag | kPfcLastFrag, 4, 0, 0, Bytes{0, 0, 0, 9});
    pdu[4] = 0x00; // big-endian integers
    std::swap(pdu[8], pdu[9]);
    std::swap(pdu[12], pdu[15]);
    std::swap(pdu[13], pdu[14]);
    std::swap(pdu[16], pdu[19]);
    std::swap(pdu[17], pdu[18]);
    auto [out, open] = Feed(pdu);
    ASSERT_EQ(out.size(), 1u);
    const std::optional<ResponseBody> response = DecodeResponse(out[0]);
    ASSERT_TRUE(response);
    EXPECT_EQ(DecodeHeader(out[0])->callId, 7u);
    // The stub 0, 0, 0, 9 is read as 9, and the answer 10 comes back in the server's own
    // little-endian form.
    EXPECT_EQ(Bytes(response->stub.begin(), response->stub.end()), AddOneStub(10));
}

// The 3004-byte stub arrives in two parts of 1600 and 1404 bytes. The client accepts fragments of
// 1432, so with 24 bytes of header a reply fragment carries up to 1408 and the answer goes out as
// 1408, 1408 and 188.
TEST_F(ServerConnectionTest, FragmentsAreJoinedAndRepliesSplit) {
    BindEcho(kMinFragmentSize);
    Bytes payload(3000);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(i * 7);
    }
    NdrWriter w;
    w.U32(static_cast<std::uint32_t>(payload.size()));
    w.Bytes(payload.data(), payload.size());
    const Bytes stub = w.Take();
    const std::size_t half = 1600;
    // A first fragment that is not also the last gets no answer yet.
    EXPECT_TRUE(Feed(EncodeRequest(3, kPfcFirstFrag, static_cast<std::uint32_t>(stub.size()), 0, 1,
                                   std::span(stub).first(half)))
                    .first.empty());
    auto [out, open] = Feed(EncodeRequest(3, kPfcLastFrag, 0, 0, 1, std::span(stub).subspan(half)));
    EXPECT_TRUE(open);
    ASSERT_EQ(out.size(), 3u); // 3004 bytes in fragments of at most 1432
    Bytes joined;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::optional<PduHeader> header = DecodeHeader(out[i]);
        EXPECT_LE(header->fragLength, kMinFragmentSize);
        EXPECT_EQ((header->flags & kPfcFirstFrag) != 0, i == 0);
        EXPECT_EQ((header->flags & kPfcLastFrag) != 0, i + 1 == out.size());
        const std::optional<ResponseBody> response = DecodeResponse(out[i]);
        ASSERT_TRUE(response);
        // The hint tells how much is still to come, this fragment included: 3004, then 1596, then
        // 188.
        EXPECT_EQ(response->allocHint, stub.size() - joined.size());
        // All fragments but the last carry a multiple of 8 bytes, which keeps NDR alignment the
        // same across the joins.
        if (i + 1 < out.size()) {
            EXPECT_EQ(response->stub.size() % 8, 0u);
        }
        joined.insert(joined.end(), response->stub.begin(), response->stub.end());
    }
    ASSERT_EQ(joined.size(), stub.size());
    // Skips the count in front of the reversed bytes.
    EXPECT_TRUE(std::equal(payload.rbegin(), payload.rend(), joined.begin() + 4));
}

// The limit of 4096 is passed by the second fragment, at 6000 bytes, yet the fault waits for the
// last one. The client thus gets one answer to a complete call, and the next request is
// understood.
TEST_F(ServerConnectionTest, OversizeCallFaultsAfterItsLastFragment) {
    BindEcho();
    const Bytes chunk(3000, 0);
    EXPECT_TRUE(Feed(EncodeRequest(4, kPfcFirstFrag, 0, 0, 1, chunk)).first.empty());
    EXPECT_TRUE(Feed(EncodeRequest(4, 0, 0, 0, 1, chunk)).first.empty());
    auto [out, open] = Feed(EncodeRequest(4, kPfcLastFrag, 0, 0, 1, chunk));
    EXPECT_TRUE(open);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(DecodeFault(out[0])->status, kFaultRemoteNoMemory);
    // The association goes on.
    auto [next, stillOpen] = Feed(EncodeRequest(5, kPfcFirstFrag | kPfcLastFrag, 0, 0, 0, AddOneStub(1)));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(DecodeResponse(next[0]));
}

// PDUs without an answer count together against the request cap until one is answered: an orphan
// does not start a call's count again, and co_cancel or auth3, with or without a call, count too.
// While a request is pending, every PDU counts from its first fragment, answered ones too.
TEST_F(ServerConnectionTest, PdusWithoutAnAnswerCountTogetherAgainstTheRequestCap) {
    RpcServerOptions options;
    options.maxRequestSize = 4000;
    ServerCore small(options);
    small.RegisterInterface(echo);
    using test::HeaderOnlyPdu;
    // With its 24-byte header this PDU counts 1024 bytes. An orphaned, co_cancel or auth3 PDU
    // counts 16.
    const Bytes first = EncodeRequest(2, kPfcFirstFrag, 0, 0, 1, Bytes(1000));
    const Bytes call = EncodeRequest(3, kPfcFirstFrag | kPfcLastFrag, 0, 0, 0, AddOneStub(1));
    BindBody alter;
    alter.contexts.push_back({1, EchoInterface::Id(), {NdrTransferSyntax()}});
    // The opening PDUs are sent once, the repeated ones round after round. cut says whether the
    // connection has to close on the way. answersEndTheCount is false where a request stays
    // pending, so that an answer to another PDU does not reset the count.
    const struct {
        const char* name;
        std::vector<Bytes> opening;
        std::vector<Bytes> repeated;
        bool cut;
        bool answersEndTheCount = true;
    } cases[] = {
        {"orphaned calls", {}, {first, HeaderOnlyPdu(PduType::kOrphaned, 2)}, true},
        {"co_cancel without a call", {}, {HeaderOnlyPdu(PduType::kCoCancel, 2)}, true},
        {"auth3 without a call", {}, {HeaderOnlyPdu(PduType::kAuth3, 2)}, true},
        {"co_cancel during a call", {first}, {HeaderOnlyPdu(PduType::kCoCancel, 2)}, true},
        {"orphaned calls between answered ones",
         {},
         {first, HeaderOnlyPdu(PduType::kOrphaned, 2), call},
         false},
        {"a call's fragments between answered alter_contexts",
         {first},
         {EncodeRequest(2, 0, 0, 0, 1, Bytes(8)), EncodeBind(PduType::kAlterContext, 4, alter)},
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConnection fresh(small);
        std::vector<Bytes> out;
        BindBody bind;
        bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
        ASSERT_TRUE(fresh.HandlePdu(EncodeBind(PduType::kBind, 1, bind), out));
        // The test keeps its own count beside the server's. It starts at 0 although a bind was
        // sent, because that bind was answered.
        std::size_t unanswered = 0;
        bool open = true;
        for (const Bytes& pdu : c.opening) {
            ASSERT_TRUE(fresh.HandlePdu(pdu, out));
            unanswered += pdu.size();
        }
        // Even the smallest repeated PDU would reach 16000 bytes in 1000 rounds, four times the
        // cap, so a connection that survives has had its count reset.
        for (int round = 0; open && round < 1000; ++round) {
            for (const Bytes& pdu : c.repeated) {
                // Emptied before each PDU, so that out shows whether this very one was answered.
                out.clear();
                unanswered += pdu.size();
                open = fresh.HandlePdu(pdu, out);
                if (!open) {
                    // Together with the check after this block, this fixes the exact PDU that
                    // closes the connection. For co_cancel alone, 250 of them make 4000 bytes and
                    // are still allowed; the 251st is cut.
                    EXPECT_GT(unanswered, options.maxRequestSize);
                    break;
                }
                EXPECT_LE(unanswered, options.maxRequestSize);
                // Unanswered() is true while something is being counted: after a PDU without an
                // answer, and also after an answered one if a request is still pending.
                EXPECT_EQ(fresh.Unanswered(), out.empty() || !c.answersEndTheCount);
                if (!out.empty() && c.answersEndTheCount) {
                    unanswered = 0;
                }
            }
        }
        EXPECT_EQ(!open, c.cut);
    }
}

// Each row ends with a PDU that does not fit the state of the connection, or that cannot be a
// valid client PDU at all. The last row claims 40 bytes and has 16.
TEST_F(ServerConnectionTest, OutOfSequencePdusCloseTheConnection) {
    const Bytes call = EncodeRequest(2, kPfcFirstFrag | kPfcLastFrag, 0, 0, 0, AddOneStub(1));
    BindBody alter;
    alter.contexts.push_back({1, EchoInterface::Id(), {NdrTransferSyntax()}});
    const struct {
        const char* name;
        bool bindFirst;
        std::vector<Bytes> pdus;
    } cases[] = {
        {"request before bind", false, {call}},
        {"alter_context before bind", false, {EncodeBind(PduType::kAlterContext, 2, alter)}},
        {"second bind", true, {EncodeBind(PduType::kBind, 2, alter)}},
        {"middle fragment without a first", true, {EncodeRequest(2, 0, 0, 0, 0, AddOneStub(1))}},
        {"new call inside a call",
         true,
         {EncodeRequest(2, kPfcFirstFrag, 0, 0, 1, Bytes(8)),
          EncodeRequest(3, kPfcFirstFrag, 0, 0, 1, Bytes(8))}},
        {"response from a client", true, {EncodeResponse(2, kPfcFirstFrag | kPfcLastFrag, 0, 0, Bytes(4))}},
        {"unknown type", true, {Bytes{5, 0, 99, 3, 0x10, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0}}},
        {"length mismatch", true, {Bytes{5, 0, 0, 3, 0x10, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        ServerConnection fresh(core);
        std::vector<Bytes> out;
        if (c.bindFirst) {
            BindBody bind;
            bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
            ASSERT_TRUE(fresh.HandlePdu(EncodeBind(PduType::kBind, 1, bind), out));
        }
        bool open = true;
        for (const Bytes& pdu : c.pdus) {
            // Only the outcome of the last PDU is kept. In the row with a call inside a call, the
            // first PDU merely opens the call that the second one breaks into.
            open = fresh.HandlePdu(pdu, out);
        }
        EXPECT_FALSE(open) << c.name;
    }
}

// An alter_context adds context 4 to a bound connection. Its answer leaves the port text empty,
// unlike that of a bind.
TEST_F(ServerConnectionTest, AlterContextAddsAContext) {
    BindEcho();
    BindBody alter;
    alter.contexts.push_back({4, EchoInterface::Id(), {NdrTransferSyntax()}});
    auto [out, open] = Feed(EncodeBind(PduType::kAlterContext, 2, alter));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(DecodeHeader(out[0])->type, PduType::kAlterContextResp);
    const std::optional<BindAckBody> resp = DecodeBindAck(out[0]);
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->secondaryAddress, "");
    EXPECT_EQ(resp->results.at(0).result, kResultAcceptance);
    // The call names context 4, so a response shows that the new context is in use and not merely
    // acknowledged.
    auto [reply, stillOpen] = Feed(EncodeRequest(3, kPfcFirstFrag | kPfcLastFrag, 0, 4, 0, AddOneStub(1)));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_TRUE(DecodeResponse(reply[0]));
}

// Takes all 20 places straight from the gate, the reserved ones too, so the call finds none. It is
// refused with a fault, and the request was still read and answered.
TEST_F(ServerConnectionTest, CallsBeyondTheLimitAreRefusedAsTooBusy) {
    BindEcho();
    int entered = 0;
    while (core.Gate().TryEnter(true)) {
        ++entered;
    }
    EXPECT_EQ(entered, 20);
    auto [out, open] = Feed(EncodeRequest(2, kPfcFirstFrag | kPfcLastFrag, 0, 0, 0, AddOneStub(1)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(DecodeFault(out[0])->status, kFaultServerTooBusy);
    // Gives back one place for each successful TryEnter, as the gate's count requires.
    for (int i = 0; i < entered; ++i) {
        core.Gate().Leave();
    }
}

// Clients that call back to back never take the last places: another client's call is served
// while they fill all the others.
TEST_F(ServerConnectionTest, CallsBackToBackLeaveTheReservedPlacesToOthers) {
    RpcServerOptions options;
    options.backToBackCalls = 3;
    ServerCore gated(options);
    gated.RegisterInterface(echo);
    // Fills the places open to callers that may not use the reserve; what remains is the reserve
    // alone.
    int taken = 0;
    while (gated.Gate().TryEnter(false)) {
        ++taken;
    }
    EXPECT_EQ(taken, options.maxCalls - options.reservedCalls);
    // True when the call was served. A refused call also gets one PDU, but that is a fault and
    // does not decode as a response. The connection has to stay open in both cases.
    const auto call = [](ServerConnection& connection, std::uint32_t id) {
        std::vector<Bytes> out;
        EXPECT_TRUE(connection.HandlePdu(
            EncodeRequest(id, kPfcFirstFrag | kPfcLastFrag, 0, 0, 0, AddOneStub(1)), out));
        return out.size() == 1 && DecodeResponse(out[0]).has_value();
    };
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax()}});
    ServerConnection hammering(gated);
    std::vector<Bytes> out;
    ASSERT_TRUE(hammering.HandlePdu(EncodeBind(PduType::kBind, 1, bind), out));
    // The first three calls in a row, ids 2 to 4, may still use the reserve and are served. The
    // next one goes over backToBackCalls and is refused, although reserved places are free.
    for (std::uint32_t id = 2; id < 2 + options.backToBackCalls; ++id) {
        EXPECT_TRUE(call(hammering, id)) << id;
    }
    EXPECT_FALSE(call(hammering, 9)); // too busy
    // The run of calls is counted for each connection, so a new client is served right after the
    // other was refused.
    ServerConnection other(gated);
    ASSERT_TRUE(other.HandlePdu(EncodeBind(PduType::kBind, 1, bind), out));
    EXPECT_TRUE(call(other, 2));
    for (int i = 0; i < taken; ++i) {
        gated.Gate().Leave();
    }
    // Served calls have returned their places themselves, and the refused one holds none;
    // otherwise the count would not be back at 0.
    EXPECT_EQ(gated.Gate().Active(), 0);
}

// Damages well-formed PDUs and demands that the server survive them and answer, if at all, with
// valid PDUs. Whether the connection stays open is not checked, because a changed byte may well
// leave the PDU acceptable.
TEST_F(ServerConnectionTest, MutatedPdusNeverCrash) {
    BindBody bind;
    bind.contexts.push_back({0, EchoInterface::Id(), {NdrTransferSyntax(), Ndr64TransferSyntax()}});
    const std::vector<Bytes> seeds = {
        EncodeBind(PduType::kBind, 1, bind),
        EncodeBind(PduType::kAlterContext, 2, bind),
        EncodeRequest(3, kPfcFirstFrag | kPfcLastFrag, 4, 0, 0, AddOneStub(5)),
        EncodeRequest(4, kPfcFirstFrag | kPfcLastFrag | kPfcObjectUuid, 4, 0, 1, Bytes(20, 0xff)),
    };
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 20000; ++round) {
        Bytes pdu = seeds[random() % seeds.size()];
        // One to four bytes are overwritten. The edits come before the cut below, because an empty
        // PDU would make the remainder by pdu.size() undefined.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            pdu[random() % pdu.size()] = static_cast<std::uint8_t>(random());
        }
        // About one PDU in four is cut, possibly down to nothing. The new size is at most the old
        // one, so the PDU never grows.
        if (random() % 4 == 0) {
            pdu.resize(random() % (pdu.size() + 1));
        }
        ServerConnection fresh(core);
        std::vector<Bytes> out;
        // Odd rounds bind first, so that damaged requests can get as far as the interface; even
        // rounds meet a connection that has not been bound.
        if (round % 2 == 1) {
            fresh.HandlePdu(seeds[0], out);
        }
        fresh.HandlePdu(pdu, out);
        for (const Bytes& reply : out) {
            const std::optional<PduHeader> header = DecodeHeader(reply);
            ASSERT_TRUE(header);
            // The length in the header has to match the bytes sent, or the client would lose its
            // place in the stream.
            EXPECT_EQ(header->fragLength, reply.size());
        }
    }
}

} // namespace
} // namespace ondara::platform::rpc
