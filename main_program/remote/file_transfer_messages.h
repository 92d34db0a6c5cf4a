#pragma once

// The file-transfer wire: one TCP stream per download carries a request, an answer, exactly
// `size` bytes of file data and a one-byte acknowledgement. Little-endian, no padding.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ondara {

static_assert(std::endian::native == std::endian::little, "file-transfer messages are little-endian");

inline constexpr std::uint8_t kFileTransferGetFile = 1;
inline constexpr std::uint8_t kFileTransferAnswerCommand = 2;
inline constexpr std::uint8_t kFileTransferAckPositive = 3;
inline constexpr std::uint8_t kFileTransferAckNegative = 4;
inline constexpr std::uint8_t kFileTransferOpened = 0;
inline constexpr std::uint8_t kFileTransferCannotOpen = 0xFF;

inline constexpr std::size_t kFileTransferPathSize = 260; // 259 characters and the zero byte
inline constexpr std::size_t kFileTransferBlockSize = 8192;
inline constexpr std::int32_t kDefaultFileTransferPort = 2500;

// Downloader to server.
struct FileTransferRequest {
    std::uint8_t command;
    char path[kFileTransferPathSize];
};

// Server to downloader; the file data follow when result is kFileTransferOpened.
struct FileTransferAnswer {
    std::uint8_t command;
    std::uint8_t result;
    std::uint8_t reserved[2];
    std::uint32_t size;
};

// Downloader to server, after the last data byte.
struct FileTransferAck {
    std::uint8_t ack;
};

static_assert(std::is_trivially_copyable_v<FileTransferRequest> &&
              std::is_standard_layout_v<FileTransferRequest>);
static_assert(std::is_trivially_copyable_v<FileTransferAnswer> &&
              std::is_standard_layout_v<FileTransferAnswer>);
static_assert(std::is_trivially_copyable_v<FileTransferAck> && std::is_standard_layout_v<FileTransferAck>);
static_assert(sizeof(FileTransferRequest) == 261);
static_assert(offsetof(FileTransferRequest, command) == 0 && offsetof(FileTransferRequest, path) == 1);
static_assert(sizeof(FileTransferAnswer) == 8);
static_assert(offsetof(FileTransferAnswer, command) == 0 && offsetof(FileTransferAnswer, result) == 1 &&
              offsetof(FileTransferAnswer, reserved) == 2 && offsetof(FileTransferAnswer, size) == 4);
static_assert(sizeof(FileTransferAck) == 1 && offsetof(FileTransferAck, ack) == 0);

// Every wait and pause of both ends, in milliseconds; tests shorten them.
struct FileTransferTimings {
    std::uint32_t timeoutMs = 5000;          // the longest single wait on a connection
    std::uint32_t listenWaitMs = 500;        // a stop request is seen within this
    std::uint32_t windowWaitMs = 5000;       // for the progress window to have its window
    std::uint32_t pollStepMs = 100;          // window and stop polls
    std::uint32_t stopWaitMs = 3000;         // how long a stopper waits for the thread to end
    std::uint32_t positiveAckPauseMs = 2000; // server, before closing after a positive ack
    std::uint32_t closePauseMs = 200;        // downloader, after its ack
};

} // namespace ondara
