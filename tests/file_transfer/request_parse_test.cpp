/*
 * Checks how ParseFileTransferRequest judges raw request bytes by their total size, command byte
 * and the zero byte that ends the path. Messages are assembled byte by byte, so that malformed
 * ones can be made as easily as valid ones.
 */
#include "main_program/remote/file_transfer_messages.h"
#include "main_program/remote/file_transfer_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Verdict = FileTransferRequestVerdict;

// Byte 0 is the command and the path starts at byte 1; a path filling all kFileTransferPathSize
// bytes leaves no ending zero. The result is then cut or padded with 'x' to total, so whole + 1
// ends in one extra 'x'.
std::vector<std::uint8_t> Request(std::uint8_t command, const std::string& path, std::size_t total) {
    std::vector<std::uint8_t> bytes(sizeof(FileTransferRequest), 0);
    bytes[0] = command;
    for (std::size_t i = 0; i < path.size() && i < kFileTransferPathSize; ++i) {
        bytes[1 + i] = static_cast<std::uint8_t>(path[i]);
    }
    bytes.resize(total, 'x');
    return bytes;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    Verdict verdict;
    std::string path;
};

TEST(FileTransferRequest, VerdictsByTable) {
    const std::size_t whole = sizeof(FileTransferRequest);
    const std::string longest(kFileTransferPathSize - 1, 'a');
    const std::string full(kFileTransferPathSize, 'b');
    // A wrong size or command leaves the path empty, while PathTooLong still returns the text of
    // the whole field.
    const std::vector<Case> cases = {
        {"empty", {}, Verdict::WrongSize, ""},
        {"one byte short", Request(1, "/tmp/f", whole - 1), Verdict::WrongSize, ""},
        {"one byte long", Request(1, "/tmp/f", whole + 1), Verdict::WrongSize, ""},
        {"unknown command", Request(2, "/tmp/f", whole), Verdict::UnknownCommand, ""},
        {"zero command", Request(0, "/tmp/f", whole), Verdict::UnknownCommand, ""},
        {"plain", Request(1, "/tmp/f", whole), Verdict::Accepted, "/tmp/f"},
        {"empty path", Request(1, "", whole), Verdict::Accepted, ""},
        {"longest path", Request(1, longest, whole), Verdict::Accepted, longest},
        {"no zero byte", Request(1, full, whole), Verdict::PathTooLong, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedFileTransferRequest parsed = ParseFileTransferRequest(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parsed.verdict, c.verdict);
        EXPECT_EQ(parsed.path, c.path);
    }
}

TEST(FileTransferRequest, TextAfterTheZeroByteIsIgnored) {
    auto bytes = Request(1, "/a", sizeof(FileTransferRequest));
    // "/a" takes bytes 1 and 2 and byte 3 is its ending zero, so this lies behind the path's end.
    bytes[10] = 'z';
    const ParsedFileTransferRequest parsed = ParseFileTransferRequest(bytes.data(), bytes.size());
    EXPECT_EQ(parsed.verdict, Verdict::Accepted);
    EXPECT_EQ(parsed.path, "/a");
}

TEST(FileTransferRequest, NullDataIsWrongSize) {
    // The size is the valid one, so only the null pointer can cause the verdict.
    EXPECT_EQ(ParseFileTransferRequest(nullptr, sizeof(FileTransferRequest)).verdict, Verdict::WrongSize);
}

} // namespace
} // namespace ondara
