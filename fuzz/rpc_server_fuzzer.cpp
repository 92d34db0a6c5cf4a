// The RPC server's side of one connection: the input is the byte stream a client sends, cut into
// fragments the way the server's reader does, through the PDU decoders, the call reassembly and
// the automation interface's stubs for every procedure.

#include "automation_interface/automation_interface.h"
#include "automation_interface/automation_skeleton.h"
#include "automation_interface/command_marshal.h"
#include "automation_interface/command_result.h"
#include "common/text_field.h"
#include "fuzz/fuzz_support.h"
#include "platform/rpc/server_connection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ondara;
namespace rpc = ondara::platform::rpc;

// A message that arrived must marshal back to itself; the answers use what the procedure got.
class CheckingServant final : public AutomationServant {
public:
    // Both command procedures take the same path through Execute, so a sender and a receiver
    // message must pass the same round trip.
    std::int32_t ExecuteSenderCommand(const CommandMessage& message, CommandResult& result,
                                      const RpcCallContext&) override {
        return Execute(message, result);
    }
    std::int32_t ExecuteReceiverCommand(const CommandMessage& message, CommandResult& result,
                                        const RpcCallContext&) override {
        return Execute(message, result);
    }
    std::int32_t VersionOfODV2() override { return 0x20600000; }
    std::int32_t IsODV2ReadyToExecuteScenario(const RpcCallContext&) override { return kReady; }
    // The answer mixes both arguments, so each one the stubs decoded affects the reply: 1 and 0
    // give 1, 1 and 1 give 0.
    std::int32_t PrepareODV2ForExecution(std::int32_t begin, std::int32_t stopAll,
                                         const RpcCallContext&) override {
        return begin ^ stopAll;
    }
    std::int32_t PoolServer() override { return 1; }
    std::int32_t RegisterAutomationWindow(std::int32_t window, std::int32_t registerWindow,
                                          const RpcCallContext&) override {
        // Just the value 1 gives the window back; 0, 2 or a negative number answers 0.
        return registerWindow == 1 ? window : 0;
    }

private:
    static std::int32_t Execute(const CommandMessage& message, CommandResult& result) {
        rpc::NdrWriter writer;
        WriteCommandMessage(writer, message);
        // The wire form is the code followed by the one arm that code selects, with nothing
        // between or after them.
        ONDARA_FUZZ_CHECK(writer.Size() == sizeof message.code + WireSizeOfArm(message.code));
        rpc::NdrReader reader(writer.Buffer());
        CommandMessage again;
        ONDARA_FUZZ_CHECK(ReadCommandMessage(reader, again));
        // The whole object is compared, so bytes outside the arm in use must match as well.
        ONDARA_FUZZ_CHECK(std::memcmp(&again, &message, sizeof message) == 0);
        ClearCommandResult(result);
        SetCommandResult(result, message.code, {});
        return message.code;
    }
};

struct Server {
    Server() : core(rpc::RpcServerOptions{}), skeleton(servant) {
        // The skeleton is a member of this object, so the shared pointer gets a deleter that does
        // nothing; the default one would delete memory that was never allocated on its own.
        core.RegisterInterface(std::shared_ptr<rpc::RpcInterface>(&skeleton, [](rpc::RpcInterface*) {}));
        core.SetPortText("1003");
    }
    CheckingServant servant;
    rpc::ServerCore core;
    AutomationSkeleton skeleton;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool traced = (fuzz::FormatAllTraceLines(), true);
    (void)traced;
    // The server is built once and serves all inputs, while each input gets a connection of its
    // own.
    static Server server;
    rpc::ServerConnection connection(server.core);
    fuzz::InputReader in(data, size);
    std::vector<std::vector<std::uint8_t>> out;
    while (in.Remaining() >= rpc::kHeaderSize) {
        // As the server's reader: the header first, then the rest of the fragment it announces.
        const std::optional<rpc::PduHeader> header =
            rpc::DecodeHeader(std::span(data + (size - in.Remaining()), rpc::kHeaderSize));
        // With 40 bytes left, a length of 24 is taken and leaves 16, while 41 ends the input. The
        // connection's limit is asked for again at each fragment.
        if (!header || header->fragLength > connection.MaxRecvFragment() ||
            header->fragLength > in.Remaining()) {
            break;
        }
        const auto bytes = in.Bytes(header->fragLength);
        // A buffer of exactly the fragment's size lets a memory checker catch reads past its end.
        const std::vector<std::uint8_t> pdu(bytes.begin(), bytes.end());
        out.clear();
        const bool keep = connection.HandlePdu(pdu, out);
        for (const std::vector<std::uint8_t>& reply : out) {
            const std::optional<rpc::PduHeader> sent = rpc::DecodeHeader(reply);
            // Each buffer must hold one whole fragment whose header gives the buffer's own size.
            ONDARA_FUZZ_CHECK(sent && sent->fragLength == reply.size());
        }
        if (!keep) {
            break;
        }
    }
    return 0;
}
