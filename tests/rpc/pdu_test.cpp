/*
 * Holds the PDU encoders and decoders to the exact bytes of connection-oriented DCE/RPC. What the
 * encoders write is compared with byte arrays laid out by hand, and the bind and bind_ack bytes
 * are then decoded again. Hand-made input covers what a peer may send in another form: big-endian
 * integers, an object UUID, an authentication verifier, and PDUs that are cut short or of the
 * wrong type. Encoders write little-endian, while decoders follow the data representation given in
 * the header.
 */
#include "platform/rpc/pdu.h"

#include <gtest/gtest.h>

namespace ondara::platform::rpc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The interface the bind tests ask for, version 1.0. The literal has to parse, because the
// optional is dereferenced unchecked.
SyntaxId AutomationSyntax() {
    return {*ParseUuid("faf75407-b78b-4acc-9f37-8a271a9b790e"), 1, 0};
}

// The first three fields of a UUID are integers and get swapped, so faf75407 becomes 07 54 f7 fa;
// the last eight bytes keep their order. Upper-case digits are read, and lower-case ones are
// written.
TEST(RpcUuid, ParsesAndWritesFieldsLittleEndian) {
    const std::optional<Uuid> uuid = ParseUuid("FAF75407-b78b-4acc-9f37-8a271a9b790e");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(FormatUuid(*uuid), "faf75407-b78b-4acc-9f37-8a271a9b790e");
    NdrWriter w;
    WriteUuid(w, *uuid);
    EXPECT_EQ(w.Buffer(), (Bytes{0x07, 0x54, 0xf7, 0xfa, 0x8b, 0xb7, 0xcc, 0x4a, 0x9f, 0x37, 0x8a, 0x27, 0x1a,
                                 0x9b, 0x79, 0x0e}));
    // An empty text, one of the right length (36) with its dashes in the wrong place, and one
    // whose last digit is not hexadecimal.
    for (const char* bad :
         {"", "faf75407b78b4acc9f378a271a9b790e----", "faf75407-b78b-4acc-9f37-8a271a9b790g"}) {
        EXPECT_FALSE(ParseUuid(bad)) << bad;
    }
}

TEST(RpcPdu, BindBytes) {
    BindBody bind;
    // 5840 is 0x16d0, which appears as d0 16 in the bytes below.
    bind.maxXmitFrag = 5840;
    bind.maxRecvFrag = 5840;
    bind.contexts.push_back({0, AutomationSyntax(), {NdrTransferSyntax()}});
    const Bytes pdu = EncodeBind(PduType::kBind, 1, bind);
    // The length 0x48 is 72: 16 for the header, 8 for the sizes and the group, 4 for the context
    // count, 4 for the context's own head and 20 for each of the two syntaxes.
    const Bytes expected =
        {
            0x05, 0x00, 0x0b, 0x03, 0x10, 0x00, 0x00, 0x00, 0x48, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x00, 0x00,             // header
            0xd0, 0x16, 0xd0, 0x16, 0x00, 0x00, 0x00, 0x00, // max_xmit, max_recv, assoc_group
            0x01, 0x00, 0x00, 0x00,                         // n_context_elem
            0x00, 0x00, 0x01, 0x00,                         // p_cont_id 0, one transfer syntax
            0x07, 0x54, 0xf7, 0xfa, 0x8b, 0xb7, 0xcc, 0x4a, 0x9f, 0x37,
            0x8a, 0x27, 0x1a, 0x9b, 0x79, 0x0e, 0x01, 0x00, 0x00, 0x00, // abstract syntax 1.0
            0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8,
            0x08, 0x00, 0x2b, 0x10, 0x48, 0x60, 0x02, 0x00, 0x00, 0x00, // NDR 2.0
        };
    EXPECT_EQ(pdu, expected);
    const std::optional<BindBody> decoded = DecodeBind(pdu);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->contexts.size(), 1u);
    EXPECT_EQ(decoded->contexts[0].abstractSyntax, AutomationSyntax());
    EXPECT_EQ(decoded->contexts[0].transferSyntaxes, std::vector<SyntaxId>{NdrTransferSyntax()});
}

TEST(RpcPdu, BindAckBytesAlignResultsAfterPortText) {
    BindAckBody ack;
    ack.maxXmitFrag = 4280;
    ack.maxRecvFrag = 4280;
    ack.assocGroupId = 0x12345678;
    // Four characters and their zero byte are counted as 5. With the 2-byte length they run from
    // offset 24 to 31, so one pad byte is needed before the result list at 32.
    ack.secondaryAddress = "1003";
    ack.results.push_back({kResultAcceptance, 0, NdrTransferSyntax()});
    const Bytes pdu = EncodeBindAck(PduType::kBindAck, 7, ack);
    const Bytes expected = {
        0x05, 0x00, 0x0c, 0x03, 0x10, 0x00, 0x00, 0x00, 0x3c, 0x00, 0x00, 0x00,
        0x07, 0x00, 0x00, 0x00, 0xb8, 0x10, 0xb8, 0x10, 0x78, 0x56, 0x34, 0x12, // frags, assoc group
        0x05, 0x00, '1',  '0',  '0',  '3',  0x00, // port_any_t with its zero byte
        0x00,                                     // pad to 4
        0x01, 0x00, 0x00, 0x00,                   // n_results
        0x00, 0x00, 0x00, 0x00,                   // acceptance, reason
        0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8, 0x08, 0x00,
        0x2b, 0x10, 0x48, 0x60, 0x02, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(pdu, expected);
    const std::optional<BindAckBody> decoded = DecodeBindAck(pdu);
    ASSERT_TRUE(decoded);
    // The decoded text no longer holds the zero byte that the length on the wire counts.
    EXPECT_EQ(decoded->secondaryAddress, "1003");
    EXPECT_EQ(decoded->assocGroupId, 0x12345678u);
    ASSERT_EQ(decoded->results.size(), 1u);
    EXPECT_EQ(decoded->results[0].transferSyntax, NdrTransferSyntax());
}

TEST(RpcPdu, AlterContextRespWithEmptyAddress) {
    BindAckBody ack;
    ack.results.push_back({kResultProviderRejection, kReasonAbstractSyntaxNotSupported, {}});
    const Bytes pdu = EncodeBindAck(PduType::kAlterContextResp, 2, ack);
    // 24 bytes of header and fixed fields and 4 for the empty address with its pad make 28; the
    // result count adds 4 and the single result 24.
    ASSERT_EQ(pdu.size(), 28u + 4 + 24);
    EXPECT_EQ(pdu[2], 15);
    EXPECT_EQ(Bytes(pdu.begin() + 24, pdu.begin() + 28), (Bytes{0, 0, 0, 0})); // length 0, then pad
    // The result's first two fields: 2 is a provider rejection, and reason 1 says that the
    // abstract syntax is not supported.
    EXPECT_EQ(pdu[32], 2);
    EXPECT_EQ(pdu[34], 1);
}

TEST(RpcPdu, RequestResponseFaultAndNakBytes) {
    const Bytes stub = {1, 2, 3, 4};
    EXPECT_EQ(EncodeRequest(9, kPfcFirstFrag | kPfcLastFrag, 4, 0, 5, stub),
              (Bytes{0x05, 0x00, 0x00, 0x03, 0x10, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x09, 0x00,
                     0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 1,    2,    3,    4}));
    EXPECT_EQ(EncodeResponse(9, kPfcFirstFrag | kPfcLastFrag, 4, 0, stub),
              (Bytes{0x05, 0x00, 0x02, 0x03, 0x10, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x09, 0x00,
                     0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 1,    2,    3,    4}));
    // The caller passes just the did-not-execute flag, 0x20. The encoder adds first and last
    // fragment, which gives 0x23, because a fault fits in one PDU. Status 0x1c010002 follows at
    // offset 24, then four reserved bytes.
    EXPECT_EQ(EncodeFault(9, kPfcDidNotExecute, 0, kFaultOpRangeError),
              (Bytes{0x05, 0x00, 0x03, 0x23, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
                     0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x02, 0x00, 0x01, 0x1c, 0x00, 0x00, 0x00, 0x00}));
    // The nak is 21 bytes (0x15) long: the header, a 2-byte reason, a count of one supported
    // version and that version, 5.0.
    EXPECT_EQ(EncodeBindNak(3, {kNakProtocolVersionNotSupported, {5, 0}}),
              (Bytes{0x05, 0x00, 0x0d, 0x03, 0x10, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00,
                     0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x05, 0x00}));
}

TEST(RpcPdu, DecodesBigEndianRequestWithObjectAndSkipsVerifier) {
    // The flags 0x83 are first and last fragment plus 0x80, which announces an object UUID before
    // the stub. A zero at offset 4 makes the integers big-endian.
    Bytes pdu = {0x05, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x06};
    const Uuid object = *ParseUuid("01234567-89ab-cdef-0123-456789abcdef");
    // In big-endian form the bytes follow the order of the UUID's text, with no field swapped.
    const Bytes objectBigEndian = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    pdu.insert(pdu.end(), objectBigEndian.begin(), objectBigEndian.end());
    pdu.insert(pdu.end(), {0xaa, 0xbb});
    // An 8-byte sec_trailer and a 4-byte token after the stub.
    pdu.insert(pdu.end(), {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9});
    // Big-endian lengths have their low byte second, so 54 goes to offset 9 and not 8.
    pdu[9] = static_cast<std::uint8_t>(pdu.size());
    // This length counts the token without its 8-byte trailer, so 12 bytes come off the end: 54 -
    // 24 - 16 - 12 leaves a stub of 2.
    pdu[11] = 4; // auth_length
    const std::optional<PduHeader> header = DecodeHeader(pdu);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->LittleEndian());
    EXPECT_EQ(header->callId, 42u);
    const std::optional<RequestBody> request = DecodeRequest(pdu);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->allocHint, 2u);
    EXPECT_EQ(request->contextId, 1);
    EXPECT_EQ(request->opnum, 6);
    EXPECT_EQ(request->object, object);
    EXPECT_EQ(Bytes(request->stub.begin(), request->stub.end()), (Bytes{0xaa, 0xbb}));
}

// No proper prefix of a valid bind may decode, whichever field the cut falls in.
TEST(RpcPdu, TruncatedOrMistypedInputIsRefused) {
    BindBody bind;
    bind.contexts.push_back({0, AutomationSyntax(), {NdrTransferSyntax(), Ndr64TransferSyntax()}});
    const Bytes pdu = EncodeBind(PduType::kBind, 1, bind);
    for (std::size_t size = 0; size < pdu.size(); ++size) {
        Bytes cut(pdu.begin(), pdu.begin() + static_cast<long>(size));
        // From 10 bytes on, the length field is there and is set to the cut size. Otherwise the
        // mismatch in length alone would refuse the PDU, and the checks on the inner fields would
        // not be reached. The whole PDU has 92 bytes, so the low byte is enough.
        if (size >= 10) {
            cut[8] = static_cast<std::uint8_t>(size); // a consistent but short fragment
        }
        EXPECT_FALSE(DecodeBind(cut)) << size;
    }
    // The PDU is sound, but it is a bind and not a request.
    EXPECT_FALSE(DecodeRequest(pdu));
    EXPECT_FALSE(DecodeHeader(Bytes{5, 0, 0, 3, 0x10, 0, 0, 0, 15, 0, 0, 0, 1, 0, 0, 0})); // frag_length < 16
    Bytes hugeAuth = pdu;
    hugeAuth[10] = 0xff; // auth_length beyond the fragment
    EXPECT_FALSE(DecodeBind(hugeAuth));
}

} // namespace
} // namespace ondara::platform::rpc
