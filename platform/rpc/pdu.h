#pragma once

// Connection-oriented DCE/RPC v5 PDUs (C706 chapter 12, with the MS-RPCE additions a standard
// client sends). Encoders always announce little-endian, ASCII, IEEE; decoders honour the
// sender's data representation and never read past the fragment.

#include "platform/rpc/uuid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ondara::platform::rpc {

enum class PduType : std::uint8_t {
    kRequest = 0,
    kResponse = 2,
    kFault = 3,
    kBind = 11,
    kBindAck = 12,
    kBindNak = 13,
    kAlterContext = 14,
    kAlterContextResp = 15,
    kAuth3 = 16,
    kShutdown = 17,
    kCoCancel = 18,
    kOrphaned = 19,
};

inline constexpr std::uint8_t kPfcFirstFrag = 0x01;
inline constexpr std::uint8_t kPfcLastFrag = 0x02;
inline constexpr std::uint8_t kPfcPendingCancel = 0x04;
inline constexpr std::uint8_t kPfcConcMpx = 0x10;
inline constexpr std::uint8_t kPfcDidNotExecute = 0x20;
inline constexpr std::uint8_t kPfcMaybe = 0x40;
inline constexpr std::uint8_t kPfcObjectUuid = 0x80;

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kRequestHeaderSize = 24;   // common header + alloc_hint, p_cont_id, opnum
inline constexpr std::size_t kResponseHeaderSize = 24;  // common header + alloc_hint, p_cont_id, cancel_count
inline constexpr std::uint16_t kMinFragmentSize = 1432; // C706 12.6.3.7: every receiver takes this much
inline constexpr std::uint16_t kDefaultFragmentSize = 5840;

// Fault statuses (C706 appendix E; 0x6f7 is the Microsoft run time's "bad stub data").
inline constexpr std::uint32_t kFaultOpRangeError = 0x1c010002;
inline constexpr std::uint32_t kFaultUnknownInterface = 0x1c010003;
inline constexpr std::uint32_t kFaultProtocolError = 0x1c01000b;
inline constexpr std::uint32_t kFaultServerTooBusy = 0x1c010014;
inline constexpr std::uint32_t kFaultRemoteNoMemory = 0x1c00001b;
inline constexpr std::uint32_t kFaultBadStubData = 0x000006f7;

// p_cont_def_result_t and p_provider_reason_t (C706 12.6.3.1).
inline constexpr std::uint16_t kResultAcceptance = 0;
inline constexpr std::uint16_t kResultUserRejection = 1;
inline constexpr std::uint16_t kResultProviderRejection = 2;
inline constexpr std::uint16_t kResultNegotiateAck = 3; // MS-RPCE 2.2.2.4
inline constexpr std::uint16_t kReasonNotSpecified = 0;
inline constexpr std::uint16_t kReasonAbstractSyntaxNotSupported = 1;
inline constexpr std::uint16_t kReasonTransferSyntaxesNotSupported = 2;
inline constexpr std::uint16_t kReasonLocalLimitExceeded = 3;

// bind_nak reasons (C706 12.6.4.4, MS-RPCE 2.2.2.5).
inline constexpr std::uint16_t kNakReasonNotSpecified = 0;
inline constexpr std::uint16_t kNakLocalLimitExceeded = 2;
inline constexpr std::uint16_t kNakProtocolVersionNotSupported = 4;
inline constexpr std::uint16_t kNakAuthenticationTypeNotRecognized = 8;

struct PduHeader {
    std::uint8_t versionMajor = 5;
    std::uint8_t versionMinor = 0;
    PduType type = PduType::kRequest;
    std::uint8_t flags = 0;
    std::uint8_t drep[4] = {0x10, 0, 0, 0};
    std::uint16_t fragLength = 0;
    std::uint16_t authLength = 0;
    std::uint32_t callId = 0;

    bool LittleEndian() const { return (drep[0] & 0xf0) == 0x10; }
};

// Decodes the 16 common bytes. Fails on fewer bytes or a fragment length below the header.
std::optional<PduHeader> DecodeHeader(std::span<const std::uint8_t> bytes);

struct ContextElement {
    std::uint16_t contextId = 0;
    SyntaxId abstractSyntax;
    std::vector<SyntaxId> transferSyntaxes;
};

// bind and alter_context.
struct BindBody {
    std::uint16_t maxXmitFrag = kDefaultFragmentSize;
    std::uint16_t maxRecvFrag = kDefaultFragmentSize;
    std::uint32_t assocGroupId = 0;
    std::vector<ContextElement> contexts;
};

struct ContextResult {
    std::uint16_t result = kResultAcceptance;
    std::uint16_t reason = kReasonNotSpecified;
    SyntaxId transferSyntax;
};

// bind_ack and alter_context_resp.
struct BindAckBody {
    std::uint16_t maxXmitFrag = kDefaultFragmentSize;
    std::uint16_t maxRecvFrag = kDefaultFragmentSize;
    std::uint32_t assocGroupId = 0;
    std::string secondaryAddress; // the port text; sent with its zero byte
    std::vector<ContextResult> results;
};

struct BindNakBody {
    std::uint16_t reason = kNakReasonNotSpecified;
    std::vector<std::uint8_t> versions; // pairs of major, minor
};

struct RequestBody {
    std::uint32_t allocHint = 0;
    std::uint16_t contextId = 0;
    std::uint16_t opnum = 0;
    std::optional<Uuid> object;
    std::span<const std::uint8_t> stub; // points into the decoded fragment
};

struct ResponseBody {
    std::uint32_t allocHint = 0;
    std::uint16_t contextId = 0;
    std::uint8_t cancelCount = 0;
    std::span<const std::uint8_t> stub;
};

struct FaultBody {
    std::uint32_t allocHint = 0;
    std::uint16_t contextId = 0;
    std::uint8_t cancelCount = 0;
    std::uint32_t status = 0;
};

// Each encoder returns one whole fragment with its length filled in.
std::vector<std::uint8_t> EncodeBind(PduType type, std::uint32_t callId, const BindBody& body);
std::vector<std::uint8_t> EncodeBindAck(PduType type, std::uint32_t callId, const BindAckBody& body);
std::vector<std::uint8_t> EncodeBindNak(std::uint32_t callId, const BindNakBody& body);
std::vector<std::uint8_t> EncodeRequest(std::uint32_t callId, std::uint8_t flags, std::uint32_t allocHint,
                                        std::uint16_t contextId, std::uint16_t opnum,
                                        std::span<const std::uint8_t> stub);
std::vector<std::uint8_t> EncodeResponse(std::uint32_t callId, std::uint8_t flags, std::uint32_t allocHint,
                                         std::uint16_t contextId, std::span<const std::uint8_t> stub);
std::vector<std::uint8_t> EncodeFault(std::uint32_t callId, std::uint8_t flags, std::uint16_t contextId,
                                      std::uint32_t status);

// Each decoder takes one whole fragment (frag_length bytes) and checks its type.
std::optional<BindBody> DecodeBind(std::span<const std::uint8_t> pdu);
std::optional<BindAckBody> DecodeBindAck(std::span<const std::uint8_t> pdu);
std::optional<BindNakBody> DecodeBindNak(std::span<const std::uint8_t> pdu);
std::optional<RequestBody> DecodeRequest(std::span<const std::uint8_t> pdu);
std::optional<ResponseBody> DecodeResponse(std::span<const std::uint8_t> pdu);
std::optional<FaultBody> DecodeFault(std::span<const std::uint8_t> pdu);

} // namespace ondara::platform::rpc
