/*
 * Sends command messages through their wire form, a 4-byte code followed by the bytes of the one
 * parameter arm that the code selects, and checks the bytes on the way. A test fills a
 * CommandMessage, writes it with NdrWriter and compares the buffer; where the round trip matters,
 * NdrReader reads the same buffer into a second message. The result record that answers a command
 * is checked by its bytes alone.
 */
#include "automation_interface/command_marshal.h"

#include "common/text_field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ondara {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::rpc::NdrReader;
using platform::rpc::NdrWriter;

// Pins the wire size of the arm for each listed code. The last four rows use bare numbers, zero, a
// negative and a large one among them, and each of these still carries a 4-byte arm.
TEST(CommandMarshal, EachCodeCarriesItsArmOnly) {
    const struct {
        std::int32_t code;
        std::size_t armSize;
    } cases[] = {
        {kSenderEndRepeat, 4},
        {kSenderLoadContext, 259},
        {kSenderRegisterStatistics, 376},
        {kSenderRepeat, 4},
        {kSenderSelectColumns, 28},
        {kSenderSelectInterface, 324},
        {kSenderSpecificParameters, 8},
        {kSenderSetAndStart, 356},
        {kSenderEnableExport, 4},
        {kSenderStopAll, 4},
        {kSenderStopCnx, 64},
        {kSenderDisableExport, 4},
        {kSenderStopScenario, 4},
        {kSenderWait, 28},
        {kSenderLaunch, 255},
        {kReceiverEndRepeat, 4},
        {kReceiverLoadContext, 259},
        {kReceiverRegisterStatistics, 376},
        {kReceiverRepeat, 4},
        {kReceiverSelectColumns, 28},
        {kReceiverSelectInterface, 324},
        {kReceiverSetCnx, 600},
        {kReceiverSpecificParameters, 8},
        {kReceiverStart, 4},
        {kReceiverEnableExport, 4},
        {kReceiverStop, 4},
        {kReceiverDisableExport, 4},
        {kReceiverStopScenario, 4},
        {kReceiverWait, 28},
        {kReceiverLaunch, 255},
        {16, 4},
        {0, 4},
        {-5, 4},
        {1000, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireSizeOfArm(c.code), c.armSize) << c.code;
        CommandMessage sent;
        sent.code = c.code;
        // The pattern 7, 38, 69 and so on repeats only after 256 bytes, so an arm copied from a
        // shifted offset would not match.
        for (std::size_t i = 0; i < sizeof sent.params.raw; ++i) {
            sent.params.raw[i] = static_cast<std::uint8_t>(i * 31 + 7);
        }
        NdrWriter w;
        WriteCommandMessage(w, sent);
        ASSERT_EQ(w.Size(), 4 + c.armSize) << c.code;
        EXPECT_EQ(std::memcmp(w.Buffer().data() + 4, sent.params.raw, c.armSize), 0) << c.code;
        CommandMessage received;
        // Filled with a nonzero byte first, so that the zeros checked below must come from the
        // reader.
        std::memset(&received, 0xee, sizeof received);
        NdrReader r(w.Buffer());
        ASSERT_TRUE(ReadCommandMessage(r, received)) << c.code;
        EXPECT_EQ(received.code, c.code);
        EXPECT_EQ(std::memcmp(received.params.raw, sent.params.raw, c.armSize), 0) << c.code;
        // Beyond the arm the reader leaves zeros: after a 4-byte arm, everything from raw[4] on.
        for (std::size_t i = c.armSize; i < sizeof received.params.raw; ++i) {
            ASSERT_EQ(received.params.raw[i], 0) << c.code << " byte " << i;
        }
    }
}

TEST(CommandMarshal, IcmpNameRunsIntoTheVolumeField) {
    CommandMessage sent{};
    sent.code = kSenderSetAndStart;
    sent.params.startCnx.cnxFlags[2] = 1;
    CopyText(sent.params.startCnx.host, "127.0.0.1");
    std::memcpy(sent.params.startCnx.protocol, "ICMP", 5); // the name's end spills into volume
    sent.params.startCnx.dscp = -1;
    CopyText(sent.params.startCnx.unit, "Pkt");
    NdrWriter w;
    WriteCommandMessage(w, sent);
    // The protocol field starts at 324 within the arm, and the 4-byte code before it makes that
    // 328 in the buffer.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Buffer().data()) + 328, 5),
              std::string("ICMP\0", 5));
    EXPECT_EQ(w.Buffer()[354], 0xff); // the stub keeps the message offsets
    EXPECT_EQ(w.Buffer()[355], 0xff);
    CommandMessage received;
    NdrReader r(w.Buffer());
    ASSERT_TRUE(ReadCommandMessage(r, received));
    const StartCnxParams& p = received.params.startCnx;
    // The bound runs to the end of the struct and not of the field, because the terminating zero
    // lies in the next field.
    EXPECT_EQ(
        TextOf(reinterpret_cast<const char*>(p.protocol), sizeof p - offsetof(StartCnxParams, protocol)),
        "ICMP");
    EXPECT_EQ(p.volume, 0);
    EXPECT_EQ(p.dscp, -1);
    EXPECT_EQ(p.cnxFlags[2], 1);
    EXPECT_EQ(TextOf(p.unit), "Pkt");
}

TEST(CommandMarshal, BytesOfSmallArmsAndTheResult) {
    CommandMessage specific{};
    specific.code = kReceiverSpecificParameters;
    specific.params.specific = {5, 10};
    NdrWriter w;
    WriteCommandMessage(w, specific);
    // Code 24, then 5 and 10, each as four little-endian bytes: 12 in all.
    EXPECT_EQ(w.Buffer(), (Bytes{24, 0, 0, 0, 5, 0, 0, 0, 10, 0, 0, 0}));

    CommandResult result{};
    CopyText(result.severity, "2");
    CopyText(result.text, "Error");
    NdrWriter out;
    WriteCommandResult(out, result);
    out.I32(7);
    ASSERT_EQ(out.Size(), 520u); // 515 bytes, one byte of alignment, the i32 result
    EXPECT_EQ(out.Buffer()[0], '2');
    // The severity field takes the first 3 bytes, so the text begins at offset 3.
    EXPECT_EQ(out.Buffer()[3], 'E');
    EXPECT_EQ(out.Buffer()[516], 7);
}

TEST(CommandMarshal, ShortInputIsRefused) {
    CommandMessage sent{};
    sent.code = kReceiverSetCnx;
    NdrWriter w;
    WriteCommandMessage(w, sent);
    // The message is 4 + 600 = 604 bytes, so steps of 13 try the prefixes 0, 13 and so on up to
    // 598. The cut that lacks just the last byte, 603, is tried separately below.
    for (std::size_t size = 0; size < w.Size(); size += 13) {
        NdrReader r(std::span(w.Buffer()).first(size));
        CommandMessage received;
        EXPECT_FALSE(ReadCommandMessage(r, received)) << size;
    }
    NdrReader cut(std::span(w.Buffer()).first(w.Size() - 1));
    CommandMessage received;
    EXPECT_FALSE(ReadCommandMessage(cut, received));
}

} // namespace
} // namespace ondara
