// A download request as the serving thread receives it: any bytes of one receive. The verdict
// must agree with the request's size, command and zero byte, and the path must never run past
// its field.

#include "fuzz/fuzz_support.h"
#include "main_program/remote/file_transfer_messages.h"
#include "main_program/remote/file_transfer_request.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ondara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the received bytes, so that reading past them is caught.
    const std::vector<std::uint8_t> received(data, data + size);
    const ParsedFileTransferRequest parsed = ParseFileTransferRequest(received.data(), received.size());
    if (size != sizeof(FileTransferRequest)) {
        ONDARA_FUZZ_CHECK(parsed.verdict == FileTransferRequestVerdict::WrongSize);
        return 0;
    }
    if (data[0] != kFileTransferGetFile) {
        ONDARA_FUZZ_CHECK(parsed.verdict == FileTransferRequestVerdict::UnknownCommand);
        ONDARA_FUZZ_CHECK(parsed.command == data[0]);
        return 0;
    }
    const void* zero = std::memchr(data + 1, 0, kFileTransferPathSize);
    ONDARA_FUZZ_CHECK(parsed.path.size() <= kFileTransferPathSize);
    ONDARA_FUZZ_CHECK(std::memcmp(parsed.path.data(), data + 1, parsed.path.size()) == 0);
    if (zero == nullptr) {
        ONDARA_FUZZ_CHECK(parsed.verdict == FileTransferRequestVerdict::PathTooLong);
        ONDARA_FUZZ_CHECK(parsed.path.size() == kFileTransferPathSize);
    } else {
        ONDARA_FUZZ_CHECK(parsed.verdict == FileTransferRequestVerdict::Accepted);
        ONDARA_FUZZ_CHECK(parsed.path.size() ==
                          static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - (data + 1)));
    }
    return 0;
}
