// Writes the seed corpora of the fuzz targets, built with the encoders and records the unit
// tests use: fuzz_seed_writer <corpus folder>. The seeds are kept in the repository; run this
// again only when a format changes.

#include "automation/engine/command_record.h"
#include "automation/engine/scenario_conversion.h"
#include "automation/engine/scenario_file.h"
#include "automation_interface/automation_interface.h"
#include "automation_interface/command_marshal.h"
#include "common/text_field.h"
#include "main_program/core/context_image.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/traffic_header.h"
#include "platform/rpc/pdu.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ondara;
namespace rpc = ondara::platform::rpc;
using Bytes = std::vector<std::uint8_t>;

// main sets this from its argument before it calls a seed function; Write reads it for each file
// and nothing changes it afterwards.
std::filesystem::path g_root;

// Builds root/target/name. An existing folder is accepted, and the stream opens truncating, so a
// second run replaces a seed of the same name instead of adding to it.
void Write(const std::string& target, const std::string& name, const void* data, std::size_t size) {
    const std::filesystem::path folder = g_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    Write(target, name, bytes.data(), bytes.size());
}

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Appends the value's bytes as they lie in memory, so the byte order is the host's and the count
// is sizeof T. Callers cast or name T where the width matters, since a plain literal would go in
// as an int. T must be trivially copyable.
template <typename T> void AppendValue(Bytes& to, T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    to.insert(to.end(), p, p + sizeof value);
}

void ContextSeeds() {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    CopyText(image->SenderCnx[0].address, "127.0.0.1");
    CopyText(image->SenderCnx[1].address, "::1");
    CopyText(image->ReceiverCnx[0].interfaceText, "lo (IPv4 Address: 127.0.0.1 - IPv6 Address: ::1)");
    Write("context_file", "default.ctx", image.get(), sizeof *image);
    // One byte picks a layout (see the target); the rest of such a file is zero.
    for (std::uint8_t layout = 0; layout < 7; ++layout) {
        // A file of a single byte, named layout-0 to layout-6 after the value it holds.
        Write("context_file", "layout-" + std::to_string(layout), &layout, 1);
    }
}

CommandRecord Record(std::uint8_t part, std::int32_t type, const char* comment, std::int32_t indent = 0) {
    CommandRecord record;
    // Clears the whole record first, so whatever a caller doesn't set stays zero and the text
    // fields filled later are followed by zeros.
    std::memset(&record, 0, sizeof record);
    record.message.code = type;
    record.part = part;
    record.indent = indent;
    CopyText(record.comment, comment);
    return record;
}

void ScenarioSeeds() {
    CommandRecord start = Record(kSenderPart, kSenderSetAndStart, "start");
    auto& arm = start.message.params.startCnx;
    arm.cnxFlags[0] = arm.cnxFlags[4] = 1;
    CopyText(arm.host, "127.0.0.1");
    arm.port = 5001;
    // Copies the four letters without a terminator; any bytes left in the field are still zero
    // from Record. The three letters of the UDP record below work the same way.
    std::memcpy(arm.protocol, "ICMP", 4);
    arm.interPacketDelay = -1;
    arm.dscp = 0x2e;
    CopyText(arm.unit, "kb");
    CommandRecord wait = Record(kSenderPart, kSenderWait, "", 1);
    wait.message.params.wait = {1, 12, 2026, 12, 14, 30, 5};
    CommandRecord setCnx = Record(kReceiverPart, kReceiverSetCnx, "receive");
    setCnx.message.params.setCnx.cnxFlags[1] = 1;
    CopyText(setCnx.message.params.setCnx.peer, "::1");
    std::memcpy(setCnx.message.params.setCnx.protocol, "UDP", 3);
    setCnx.message.params.setCnx.mode = 2;
    CommandRecord statistics = Record(kReceiverPart, kReceiverRegisterStatistics, "");
    statistics.message.params.registerStatistics.statisticFlags[3] = 1;
    CopyText(statistics.message.params.registerStatistics.file, "/tmp/stats.csv");
    const CommandRecord comment = Record(kReceiverPart, kReceiverCommentType, "a comment");

    AutoSaveSettings settings;
    settings.on = true;
    settings.period = 10;
    settings.resultsFile = "/tmp/results.txt";
    std::string bytes;
    // The lists hold pointers to the local records, which must stay alive until the call has
    // written them. Sender lines come first, then receiver lines.
    BuildScenarioFile(settings, {&start, &wait}, {&setCnx, &statistics, &comment}, bytes);
    Write("scenario_file", "current.scn", bytes.data(), bytes.size());
    // Default settings and no line in either part: the smallest file the current writer produces.
    BuildScenarioFile({}, {}, {}, bytes);
    Write("scenario_file", "empty.scn", bytes.data(), bytes.size());

    // The older versions: the same header, sections of 868-byte (1.2) or 624-byte (1.1) records.
    for (const auto& [magic, size, name] : {std::tuple{kScenarioMagicV12, kRecordSizeV12, "v12.scn"},
                                            std::tuple{kScenarioMagicV11, kRecordSizeV11, "v11.scn"}}) {
        // Everything in the header after the four bytes of the magic stays zero.
        Bytes file(kScenarioHeaderSize, 0);
        std::memcpy(file.data(), &magic, 4);
        // Each section repeats the magic, then has its tag, a 32-bit record count of 1 and that
        // one record. The count must match the number of records appended.
        for (const std::uint32_t tag : {kSenderSectionTag, kReceiverSectionTag}) {
            AppendValue(file, magic);
            AppendValue(file, tag);
            AppendValue<std::uint32_t>(file, 1);
            Bytes record(size, 0);
            // The type number goes into the first four bytes of the record. It differs by section
            // because sender and receiver lines have types of their own.
            const std::int32_t type = tag == kSenderSectionTag ? 8 : 20;
            std::memcpy(record.data(), &type, 4);
            // Only 1.1 has a comment offset of its own; for 1.2 the offset comes from today's
            // CommandRecord. Moving the comment field in that struct would therefore also move it
            // in the 1.2 seed.
            const std::size_t commentAt =
                size == kRecordSizeV11 ? kV11CommentOffset : offsetof(CommandRecord, comment);
            // Four bytes: the three letters and the terminator.
            std::memcpy(record.data() + commentAt, "old", 4);
            Append(file, record);
        }
        Write("scenario_file", name, file);
    }
}

// Offers the same interface twice, as context 0 with NDR and context 1 with NDR64. The type is a
// parameter because RpcSeeds sends the same body as a bind and as an alter_context.
Bytes BindPdu(rpc::PduType type, std::uint32_t callId) {
    rpc::BindBody bind;
    bind.contexts.push_back({0, AutomationInterfaceSyntax(), {rpc::NdrTransferSyntax()}});
    bind.contexts.push_back({1, AutomationInterfaceSyntax(), {rpc::Ndr64TransferSyntax()}});
    return rpc::EncodeBind(type, callId, bind);
}

void RpcSeeds() {
    CommandMessage message{};
    message.code = kSenderSetAndStart;
    message.params.startCnx.cnxFlags[0] = 1;
    CopyText(message.params.startCnx.host, "127.0.0.1");
    // One file per operation: a bind as call 1, then the request as call 2 in a single fragment,
    // marked both first and last. Operations that match neither branch below are sent with an
    // empty stub.
    for (std::uint16_t opnum = 0; opnum < kAutomationOperationCount; ++opnum) {
        rpc::NdrWriter stub;
        if (opnum <= kOpExecuteReceiverCommand) {
            // Only the code changes between the two command calls; the parameters filled in above
            // are left as they were.
            message.code = opnum == kOpExecuteSenderCommand ? kSenderSetAndStart : kReceiverSetCnx;
            WriteCommandMessage(stub, message);
        } else if (opnum == kOpPrepareODV2ForExecution || opnum == kOpRegisterAutomationWindow) {
            stub.I32(1);
            stub.I32(1);
        }
        Bytes stream = BindPdu(rpc::PduType::kBind, 1);
        Append(stream, rpc::EncodeRequest(2, rpc::kPfcFirstFrag | rpc::kPfcLastFrag,
                                          static_cast<std::uint32_t>(stub.Size()), 0, opnum, stub.Buffer()));
        Write("rpc_server", "call-" + std::to_string(opnum), stream);
    }
    // A call in two fragments after an alter_context.
    rpc::NdrWriter stub;
    message.code = kSenderLoadContext;
    CopyText(message.params.loadContext.path, "/tmp/a.ctx");
    WriteCommandMessage(stub, message);
    const Bytes& all = stub.Buffer();
    Bytes stream = BindPdu(rpc::PduType::kBind, 1);
    // The alter_context takes call id 2, so the request after it is call 3, and both of its
    // fragments must carry that id.
    Append(stream, BindPdu(rpc::PduType::kAlterContext, 2));
    // The first fragment announces the whole stub size and carries 64 bytes; the last announces
    // and carries the rest. The marshalled message must be at least 64 bytes long, or subspan is
    // out of range.
    Append(stream, rpc::EncodeRequest(3, rpc::kPfcFirstFrag, static_cast<std::uint32_t>(all.size()), 0, 0,
                                      std::span(all).subspan(0, 64)));
    Append(stream, rpc::EncodeRequest(3, rpc::kPfcLastFrag, static_cast<std::uint32_t>(all.size() - 64), 0, 0,
                                      std::span(all).subspan(64)));
    Write("rpc_server", "fragments", stream);

    // Replies, each fragment behind its 16-bit length.
    const auto framed = [](std::initializer_list<Bytes> pdus) {
        Bytes out;
        for (const Bytes& pdu : pdus) {
            // The cast makes the prefix exactly two bytes, which limits a PDU to 65535 bytes.
            AppendValue(out, static_cast<std::uint16_t>(pdu.size()));
            Append(out, pdu);
        }
        return out;
    };
    rpc::BindAckBody ack;
    ack.secondaryAddress = "1003";
    ack.results.push_back({rpc::kResultAcceptance, rpc::kReasonNotSpecified, rpc::NdrTransferSyntax()});
    CommandResult result{};
    CopyText(result.severity, "2");
    CopyText(result.text, "Error: command not available");
    rpc::NdrWriter out;
    WriteCommandResult(out, result);
    out.I32(-1);
    const Bytes& outStub = out.Buffer();
    // A bind_ack and then one reply to call 2, cut after 128 bytes. As with the request above, the
    // stub must be at least that long.
    Write("rpc_client", "call",
          framed({rpc::EncodeBindAck(rpc::PduType::kBindAck, 1, ack),
                  rpc::EncodeResponse(2, rpc::kPfcFirstFrag, static_cast<std::uint32_t>(outStub.size()), 0,
                                      std::span(outStub).subspan(0, 128)),
                  rpc::EncodeResponse(2, rpc::kPfcLastFrag, static_cast<std::uint32_t>(outStub.size() - 128),
                                      0, std::span(outStub).subspan(128))}));
    // Both ways of being turned down in one file: a bind_nak for the bind, then a fault for call
    // 2.
    Write("rpc_client", "refused",
          framed({rpc::EncodeBindNak(1, {rpc::kNakProtocolVersionNotSupported, {5, 0}}),
                  rpc::EncodeFault(2, rpc::kPfcDidNotExecute, 0, rpc::kFaultOpRangeError)}));
}

// [kind] then chunks of: 16-bit length, repeat count, 32-bit arrival tick, bytes.
Bytes Chunk(const Bytes& bytes, std::uint8_t repeat, std::uint32_t tick) {
    Bytes out;
    // Seven bytes go before the data, in the order SplitChunks takes them. The length has 16 bits,
    // so a chunk holds at most 65535 bytes, and a repeat of 0 feeds it once.
    AppendValue(out, static_cast<std::uint16_t>(bytes.size()));
    out.push_back(repeat);
    AppendValue(out, tick);
    Append(out, bytes);
    return out;
}

Bytes Packet(std::uint32_t magic, std::uint32_t sequence, std::uint32_t sendTime, std::size_t payload) {
    // Parentheses choose the count and fill form. The header then overwrites the front and is
    // given the payload length alone, without its own size.
    Bytes packet(kTrafficHeaderSize + payload, 'p');
    WriteTrafficHeader(packet.data(), magic, sequence, sendTime, payload);
    return packet;
}

void TrafficSeeds() {
    // Braces make this one byte of value 0, not an empty vector. The target uses its low bit to
    // choose the checker kind: 0 for Receiver, 1 for Generator.
    Bytes in{0};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Sequence numbers 0, 1 and 2, sent at 100, 101 and 102 and arriving at 110, 111 and 112,
        // so each takes 10 ticks.
        Append(in, Chunk(Packet(SenderMagic, i, 100 + i, 20), 0, 110 + i));
    }
    Write("traffic_header", "sender-packets", in);

    Bytes echo{1};
    Append(echo, Chunk(Packet(ReceiverMagic, 0, 50, 8), 0, 60));
    const Bytes split = Packet(SenderMagic, 1, 51, 30);
    // The cut after 9 bytes makes the stream checkers join two receives, while the datagram
    // checkers see each piece as a datagram of its own.
    Append(echo, Chunk(Bytes(split.begin(), split.begin() + 9), 0, 61));
    Append(echo, Chunk(Bytes(split.begin() + 9, split.end()), 0, 62));
    Write("traffic_header", "echo-split", echo);

    // A record announcing more than the reassembly buffer holds, then one that fills it.
    Bytes large{0};
    Append(large, Chunk(Packet(SenderMagic, 0, 1, 0), 0, 2));
    Bytes big = Packet(SenderMagic, 1, 3, 60000);
    // The header announces 60000 payload bytes, but only the first 1000 bytes of the packet are
    // fed here.
    Append(large, Chunk(Bytes(big.begin(), big.begin() + 1000), 0, 4));
    // Repeat 70 means 71 copies, up to 71000 bytes from a small seed; SplitChunks stops earlier if
    // its chunk limit is reached.
    Append(large, Chunk(Bytes(1000, 'q'), 70, 5));
    Write("traffic_header", "large-record", large);
    // Written out by hand: kind 0, length 5 (low byte first), repeat 0, tick 1, then five bytes of
    // text without a traffic header.
    Write("traffic_header", "raw-text", Bytes{0, 5, 0, 0, 1, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Must come before the seed functions, whose files are all placed under this folder.
    g_root = argv[1];
    ContextSeeds();
    ScenarioSeeds();
    RpcSeeds();
    TrafficSeeds();
    return 0;
}
