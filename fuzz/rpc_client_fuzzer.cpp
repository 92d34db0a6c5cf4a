// What Automation's side reads back from the server: the input is a series of fragments, each
// taken through every reply decoder, and a response's stub through the [out] decoding of each
// procedure as the proxy does it. The request decoders get the same bytes.

#include "automation_interface/command_marshal.h"
#include "automation_interface/command_result.h"
#include "fuzz/fuzz_support.h"
#include "platform/rpc/pdu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace ondara;
namespace rpc = ondara::platform::rpc;

// The proxy's reading of a reply stub: the result record for the two command procedures, then
// the procedure's value, in the byte order the reply announced.
void ReadOutValues(std::span<const std::uint8_t> stub, bool littleEndian) {
    for (const bool withResult : {true, false}) {
        rpc::NdrReader out(stub, littleEndian);
        CommandResult result{};
        if (withResult) {
            ReadCommandResult(out, result);
            ResultSeverity(result);
            ResultText(result);
        }
        out.I32();
        out.Ok();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool traced = (fuzz::FormatAllTraceLines(), true);
    (void)traced;
    fuzz::InputReader in(data, size);
    std::vector<std::uint8_t> stub;
    while (in.Remaining() != 0) {
        // A 16-bit length before each fragment, so that fragments whose header lies are reached too.
        const auto bytes = in.Bytes(in.Take<std::uint16_t>());
        const std::vector<std::uint8_t> pdu(bytes.begin(), bytes.end());
        const std::optional<rpc::PduHeader> header = rpc::DecodeHeader(pdu);
        rpc::DecodeBindAck(pdu);
        rpc::DecodeBindNak(pdu);
        rpc::DecodeFault(pdu);
        rpc::DecodeBind(pdu);
        if (const auto request = rpc::DecodeRequest(pdu)) {
            ONDARA_FUZZ_CHECK(request->stub.data() >= pdu.data() &&
                              request->stub.data() + request->stub.size() <= pdu.data() + pdu.size());
        }
        if (const auto response = rpc::DecodeResponse(pdu)) {
            ONDARA_FUZZ_CHECK(response->stub.data() >= pdu.data() &&
                              response->stub.data() + response->stub.size() <= pdu.data() + pdu.size());
            stub.insert(stub.end(), response->stub.begin(), response->stub.end());
            if ((header->flags & rpc::kPfcLastFrag) != 0) {
                ReadOutValues(stub, header->LittleEndian());
                stub.clear();
            }
        }
    }
    return 0;
}
