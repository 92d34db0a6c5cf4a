/*
 * Builds and parses whole RPC fragments. An encoder writes the common header with a zero length,
 * appends its body and lets Finish patch the length in once the size is known. A body decoder gets
 * a reader from BodyReader, which checks type and length and cuts off the verifier, then reads the
 * fields in wire order and tests Ok() before it returns anything. Bind and alter_context share one
 * decoder, as do their two answers. Decoded stubs are views into the caller's bytes, so those must
 * outlive the result.
 */
#include "platform/rpc/pdu.h"

namespace ondara::platform::rpc {

namespace {

// Writes exactly 16 bytes, so the body starts 8-aligned. The first drep byte, 0x10, has the high
// nibble that PduHeader::LittleEndian looks for. The authentication length stays 0, as no encoder
// here appends a verifier.
void WriteHeader(NdrWriter& writer, PduType type, std::uint8_t flags, std::uint32_t callId) {
    writer.U8(5);
    writer.U8(0);
    writer.U8(static_cast<std::uint8_t>(type));
    writer.U8(flags);
    const std::uint8_t drep[4] = {0x10, 0, 0, 0};
    writer.Bytes(drep, sizeof drep);
    writer.U16(0); // frag_length, filled in by Finish
    writer.U16(0); // auth_length
    writer.U32(callId);
}

// Offset 8 is frag_length: four single bytes and the four of drep come before it. Take moves the
// buffer out, so nothing may be written afterwards.
std::vector<std::uint8_t> Finish(NdrWriter& writer) {
    writer.PutU16At(8, static_cast<std::uint16_t>(writer.Size()));
    return writer.Take();
}

// A reader over the fragment's body, without its authentication verifier (sec_trailer + token),
// positioned after the common header.
std::optional<NdrReader> BodyReader(std::span<const std::uint8_t> pdu, PduType expected,
                                    PduHeader* header = nullptr) {
    const std::optional<PduHeader> h = DecodeHeader(pdu);
    // A buffer longer than the fragment is accepted and its tail ignored; a shorter one is
    // refused, which keeps `first(end)` below within bounds.
    if (!h || h->type != expected || h->fragLength > pdu.size()) {
        return std::nullopt;
    }
    std::size_t end = h->fragLength;
    if (h->authLength != 0) {
        const std::size_t verifier = std::size_t{h->authLength} + 8;
        // DecodeHeader has refused lengths under 16, so the subtraction cannot wrap. For a
        // fragment of 64 bytes with a token of 16, the verifier takes 24 of the 48 body bytes and
        // the reader ends at 40.
        if (verifier > end - kHeaderSize) {
            return std::nullopt;
        }
        end -= verifier;
    }
    // The span starts at the header, not the body, because alignment is counted from the start of
    // the PDU.
    NdrReader reader(pdu.first(end), h->LittleEndian());
    reader.Skip(kHeaderSize);
    if (header != nullptr) {
        *header = *h;
    }
    return reader;
}

std::optional<BindBody> DecodeBindOf(std::span<const std::uint8_t> pdu, PduType type) {
    std::optional<NdrReader> r = BodyReader(pdu, type);
    if (!r) {
        return std::nullopt;
    }
    BindBody body;
    body.maxXmitFrag = r->U16();
    body.maxRecvFrag = r->U16();
    body.assocGroupId = r->U32();
    const std::uint8_t count = r->U8();
    r->Skip(3);
    // The count comes from the sender, so the loop also stops at the first failed read: a short
    // fragment that claims 255 contexts does not run through them all. A half-read element may be
    // added, but the check after the loop discards the whole body.
    for (std::uint8_t i = 0; i < count && r->Ok(); ++i) {
        ContextElement element;
        element.contextId = r->U16();
        const std::uint8_t transferCount = r->U8();
        r->Skip(1);
        element.abstractSyntax = ReadSyntaxId(*r);
        for (std::uint8_t t = 0; t < transferCount && r->Ok(); ++t) {
            element.transferSyntaxes.push_back(ReadSyntaxId(*r));
        }
        body.contexts.push_back(std::move(element));
    }
    if (!r->Ok()) {
        return std::nullopt;
    }
    return body;
}

std::optional<BindAckBody> DecodeBindAckOf(std::span<const std::uint8_t> pdu, PduType type) {
    std::optional<NdrReader> r = BodyReader(pdu, type);
    if (!r) {
        return std::nullopt;
    }
    BindAckBody body;
    body.maxXmitFrag = r->U16();
    body.maxRecvFrag = r->U16();
    body.assocGroupId = r->U32();
    const std::uint16_t addressLength = r->U16();
    std::string address(addressLength, '\0');
    r->Bytes(address.data(), addressLength);
    // Cuts the text at its first zero byte; without one, `find` gives npos and the whole text is
    // kept.
    body.secondaryAddress = address.substr(0, address.find('\0'));
    // The address has any length, so the results start at the next multiple of 4.
    r->Align(4);
    const std::uint8_t count = r->U8();
    r->Skip(3);
    for (std::uint8_t i = 0; i < count && r->Ok(); ++i) {
        ContextResult result;
        result.result = r->U16();
        result.reason = r->U16();
        result.transferSyntax = ReadSyntaxId(*r);
        body.results.push_back(result);
    }
    if (!r->Ok()) {
        return std::nullopt;
    }
    return body;
}

} // namespace

// Checks only the sizes; version and type are passed on as received, so the type may be a value
// that PduType does not name.
std::optional<PduHeader> DecodeHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) {
        return std::nullopt;
    }
    PduHeader h;
    h.versionMajor = bytes[0];
    h.versionMinor = bytes[1];
    h.type = static_cast<PduType>(bytes[2]);
    h.flags = bytes[3];
    for (int i = 0; i < 4; ++i) {
        h.drep[i] = bytes[4 + i];
    }
    // The drep bytes must be copied before this line, as they decide the byte order in which the
    // lengths and call id are read.
    NdrReader r(bytes.first(kHeaderSize), h.LittleEndian());
    r.Skip(8);
    h.fragLength = r.U16();
    h.authLength = r.U16();
    h.callId = r.U32();
    if (h.fragLength < kHeaderSize) {
        return std::nullopt;
    }
    return h;
}

std::vector<std::uint8_t> EncodeBind(PduType type, std::uint32_t callId, const BindBody& body) {
    NdrWriter w;
    WriteHeader(w, type, kPfcFirstFrag | kPfcLastFrag, callId);
    w.U16(body.maxXmitFrag);
    w.U16(body.maxRecvFrag);
    w.U32(body.assocGroupId);
    w.U8(static_cast<std::uint8_t>(body.contexts.size()));
    // These three zero bytes, one and then two, fill the count up to 4 bytes, so the contexts
    // start at offset 28; DecodeBindOf skips them.
    w.U8(0);
    w.U16(0);
    for (const ContextElement& element : body.contexts) {
        w.U16(element.contextId);
        w.U8(static_cast<std::uint8_t>(element.transferSyntaxes.size()));
        w.U8(0);
        WriteSyntaxId(w, element.abstractSyntax);
        for (const SyntaxId& transfer : element.transferSyntaxes) {
            WriteSyntaxId(w, transfer);
        }
    }
    return Finish(w);
}

std::vector<std::uint8_t> EncodeBindAck(PduType type, std::uint32_t callId, const BindAckBody& body) {
    NdrWriter w;
    WriteHeader(w, type, kPfcFirstFrag | kPfcLastFrag, callId);
    w.U16(body.maxXmitFrag);
    w.U16(body.maxRecvFrag);
    w.U32(body.assocGroupId);
    // port_any_t: length including the zero byte; an empty address is sent as length 0.
    if (body.secondaryAddress.empty()) {
        w.U16(0);
    } else {
        w.U16(static_cast<std::uint16_t>(body.secondaryAddress.size() + 1));
        w.Bytes(body.secondaryAddress.c_str(), body.secondaryAddress.size() + 1);
    }
    // The address length ends at offset 26. The address "135" adds 4 bytes with its zero, and 30
    // is padded to 32; an empty address goes from 26 to 28.
    w.Align(4);
    w.U8(static_cast<std::uint8_t>(body.results.size()));
    w.U8(0);
    w.U16(0);
    for (const ContextResult& result : body.results) {
        w.U16(result.result);
        w.U16(result.reason);
        WriteSyntaxId(w, result.transferSyntax);
    }
    return Finish(w);
}

std::vector<std::uint8_t> EncodeBindNak(std::uint32_t callId, const BindNakBody& body) {
    NdrWriter w;
    WriteHeader(w, PduType::kBindNak, kPfcFirstFrag | kPfcLastFrag, callId);
    w.U16(body.reason);
    // The count is in pairs, and the loop writes only complete ones: {5, 0} gives a count of 1,
    // and an odd last byte is left out of both.
    w.U8(static_cast<std::uint8_t>(body.versions.size() / 2));
    for (std::size_t i = 0; i + 1 < body.versions.size(); i += 2) {
        w.U8(body.versions[i]);
        w.U8(body.versions[i + 1]);
    }
    return Finish(w);
}

std::vector<std::uint8_t> EncodeRequest(std::uint32_t callId, std::uint8_t flags, std::uint32_t allocHint,
                                        std::uint16_t contextId, std::uint16_t opnum,
                                        std::span<const std::uint8_t> stub) {
    NdrWriter w;
    // The flags go out as given and no object UUID is written, so with kPfcObjectUuid set a
    // receiver would take the first stub bytes for one.
    WriteHeader(w, PduType::kRequest, flags, callId);
    w.U32(allocHint);
    w.U16(contextId);
    w.U16(opnum);
    w.Bytes(stub.data(), stub.size());
    return Finish(w);
}

std::vector<std::uint8_t> EncodeResponse(std::uint32_t callId, std::uint8_t flags, std::uint32_t allocHint,
                                         std::uint16_t contextId, std::span<const std::uint8_t> stub) {
    NdrWriter w;
    WriteHeader(w, PduType::kResponse, flags, callId);
    w.U32(allocHint);
    w.U16(contextId);
    w.U8(0); // cancel_count
    w.U8(0);
    // Eight bytes follow the common header, so the stub starts at offset 24 and keeps the
    // 8-alignment its own scalars are counted from.
    w.Bytes(stub.data(), stub.size());
    return Finish(w);
}

std::vector<std::uint8_t> EncodeFault(std::uint32_t callId, std::uint8_t flags, std::uint16_t contextId,
                                      std::uint32_t status) {
    NdrWriter w;
    // A fault is always a single fragment, so both fragment bits are added to the caller's flags:
    // kPfcDidNotExecute (0x20) goes out as 0x23.
    WriteHeader(w, PduType::kFault, flags | kPfcFirstFrag | kPfcLastFrag, callId);
    w.U32(0); // alloc_hint
    w.U16(contextId);
    w.U8(0); // cancel_count
    w.U8(0);
    w.U32(status);
    w.U32(0); // reserved
    return Finish(w);
}

std::optional<BindBody> DecodeBind(std::span<const std::uint8_t> pdu) {
    const std::optional<PduHeader> h = DecodeHeader(pdu);
    if (h && h->type == PduType::kAlterContext) {
        return DecodeBindOf(pdu, PduType::kAlterContext);
    }
    // An unreadable header or another type also ends up here, where BodyReader refuses it.
    return DecodeBindOf(pdu, PduType::kBind);
}

std::optional<BindAckBody> DecodeBindAck(std::span<const std::uint8_t> pdu) {
    const std::optional<PduHeader> h = DecodeHeader(pdu);
    if (h && h->type == PduType::kAlterContextResp) {
        return DecodeBindAckOf(pdu, PduType::kAlterContextResp);
    }
    return DecodeBindAckOf(pdu, PduType::kBindAck);
}

std::optional<BindNakBody> DecodeBindNak(std::span<const std::uint8_t> pdu) {
    std::optional<NdrReader> r = BodyReader(pdu, PduType::kBindNak);
    if (!r) {
        return std::nullopt;
    }
    BindNakBody body;
    body.reason = r->U16();
    const std::uint8_t count = r->U8();
    for (std::uint8_t i = 0; i < count && r->Ok(); ++i) {
        body.versions.push_back(r->U8());
        body.versions.push_back(r->U8());
    }
    if (!r->Ok()) {
        return std::nullopt;
    }
    return body;
}

std::optional<RequestBody> DecodeRequest(std::span<const std::uint8_t> pdu) {
    PduHeader header;
    std::optional<NdrReader> r = BodyReader(pdu, PduType::kRequest, &header);
    if (!r) {
        return std::nullopt;
    }
    RequestBody body;
    body.allocHint = r->U32();
    body.contextId = r->U16();
    body.opnum = r->U16();
    // The UUID is there only when the flag says so, and it stands between opnum and the stub;
    // missing it would shift the stub's start.
    if ((header.flags & kPfcObjectUuid) != 0) {
        body.object = ReadUuid(*r);
    }
    if (!r->Ok()) {
        return std::nullopt;
    }
    // The reader's span and `pdu` start at the same byte, so its position serves as an offset
    // here, and Remaining leaves the verifier out. A request of 60 bytes without object or
    // verifier gives the 36 bytes from offset 24.
    body.stub = pdu.subspan(r->Position(), r->Remaining());
    return body;
}

std::optional<ResponseBody> DecodeResponse(std::span<const std::uint8_t> pdu) {
    std::optional<NdrReader> r = BodyReader(pdu, PduType::kResponse);
    if (!r) {
        return std::nullopt;
    }
    ResponseBody body;
    body.allocHint = r->U32();
    body.contextId = r->U16();
    body.cancelCount = r->U8();
    r->Skip(1);
    if (!r->Ok()) {
        return std::nullopt;
    }
    body.stub = pdu.subspan(r->Position(), r->Remaining());
    return body;
}

std::optional<FaultBody> DecodeFault(std::span<const std::uint8_t> pdu) {
    std::optional<NdrReader> r = BodyReader(pdu, PduType::kFault);
    if (!r) {
        return std::nullopt;
    }
    FaultBody body;
    body.allocHint = r->U32();
    body.contextId = r->U16();
    body.cancelCount = r->U8();
    r->Skip(1);
    // The last field read; the reserved word that EncodeFault writes after it is not required, so
    // a fault ending at offset 28 is still decoded.
    body.status = r->U32();
    if (!r->Ok()) {
        return std::nullopt;
    }
    return body;
}

} // namespace ondara::platform::rpc
