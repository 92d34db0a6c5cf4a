/*
 * Checks the raw bytes of a download request and sorts them into a verdict, with the command and
 * path filled in as far as the checks got.
 */
#include "main_program/remote/file_transfer_request.h"

#include "common/text_field.h"
#include "main_program/remote/file_transfer_messages.h"

#include <cstring>

namespace ondara {

ParsedFileTransferRequest ParseFileTransferRequest(const std::uint8_t* data, std::size_t size) {
    ParsedFileTransferRequest parsed;
    // The request must come in one receive; a shorter or longer one is not served.
    if (data == nullptr || size != sizeof(FileTransferRequest)) {
        return parsed;
    }
    // Copied out because the received bytes need not be a properly typed object.
    FileTransferRequest request;
    std::memcpy(&request, data, sizeof(request));
    parsed.command = request.command;
    if (request.command != kFileTransferGetFile) {
        parsed.verdict = FileTransferRequestVerdict::UnknownCommand;
        return parsed;
    }
    const std::string_view path = TextOf(request.path);
    parsed.path.assign(path);
    // The field holds 260 bytes: a path of 259 characters leaves room for its zero byte and is
    // accepted, while 260 characters mean there was none. An empty path is accepted here as well.
    parsed.verdict = path.size() < sizeof(request.path) ? FileTransferRequestVerdict::Accepted
                                                        : FileTransferRequestVerdict::PathTooLong;
    return parsed;
}

} // namespace ondara
