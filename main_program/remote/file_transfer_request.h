#pragma once

// The serving end's check of a download request, kept apart from the socket so that any bytes a
// caller sends can be tried on it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondara {

enum class FileTransferRequestVerdict {
    WrongSize,      // not one whole request: closed without an answer
    UnknownCommand, // closed without an answer
    PathTooLong,    // no zero byte in the path: answered "cannot open"
    Accepted,       // path names the file to open
};

struct ParsedFileTransferRequest {
    FileTransferRequestVerdict verdict = FileTransferRequestVerdict::WrongSize;
    std::uint8_t command = 0;
    std::string path; // shown to the user; the whole field when it has no zero byte
};

// data/size are the bytes of the first receive on the connection.
ParsedFileTransferRequest ParseFileTransferRequest(const std::uint8_t* data, std::size_t size);

} // namespace ondara
