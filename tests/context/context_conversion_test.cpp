/*
 * Checks the converter from the older context file layouts to the current image, using files built
 * in memory. Tables pair each field of the current structures with its offset in every old layout.
 * Fixture walks them and writes each value twice, into the old file's bytes and into the image the
 * conversion should give. MakeFixture assembles a whole file per layout, and the main test
 * compares whole images, then loads and saves the file through the program's own functions. The
 * smaller tests build nearly empty files by hand for the address words of the first layout, the
 * unit of the export size, and refused input.
 */
#include "common/text_field.h"
#include "main_program/core/context_conversion.h"
#include "tests/context/context_test_support.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>
#include <memory>

namespace ondara {
namespace {

using test::ContextFilesTest;

// The older layouts as the file format documentation gives them. Every byte of a fixture that
// no field claims holds 0xEE, so a converter that reads a wrong offset, or keeps stray old bytes
// in a field it does not convert, shows up in the whole-image comparison.
enum Old { kV2012, kV210, kV22, kV23, kV245, kOldCount };
// Marks a field that a layout does not store. Zero cannot serve, because it is a real offset: the
// address text opens the record in kRecord.
constexpr int kNo = -1;
constexpr char kNoise = '\xEE';

// Positions are bytes from the start of the file, and record is the distance from one connection
// to the next. In the last layout sixteen records of 1568 bytes from 656 end at 25744, which is
// where StartTimeLaws begins in kGeneral.
struct LayoutInfo {
    std::uint32_t version;
    std::size_t size;
    const char* releases;
    std::size_t record;
    std::size_t senderAt;
    std::size_t receiverAt;
    std::size_t senderExport;
    std::size_t receiverExport;
};

// Indexed by Old, so the rows must stay in the order of that enum. The releases text is also
// searched for in the trace, so it has to match the converter's wording exactly. The zero export
// offsets of the first row mean it has no such blocks, and MakeFixture skips them for that layout.
constexpr LayoutInfo kInfo[kOldCount] = {
    {0x01000000, 40600, "v2.0.12", 960, 1104, 25128, 0, 0},
    {0x20100000, 81704, "v2.1.0", 2240, 672, 45176, 81126, 81413},
    {0x20200000, 81712, "v2.2.0 and v2.2.1", 2240, 672, 45176, 81128, 81420},
    {0x20300000, 82096, "v2.3.0 and v2.3.1", 2248, 672, 45304, 81384, 81688},
    {0x20320000, 60320, "v2.4.x and v2.5.0", 1568, 656, 34404, 59604, 59908},
};

// Selects how Rows makes up a value and writes it: a four-byte integer, one byte, a terminated
// text, or a block of bytes expected to be carried over unchanged.
enum class T { I32, U8, Text, Raw };

// Offset and size describe the field in the current structure, while old holds its place in each
// older layout, indexed by Old.
struct Row {
    std::size_t offset;
    std::size_t size;
    T type;
    int old[kOldCount];
};

// The current side follows the structure by itself, and only the old offsets are written by hand.
// The braced list has commas that the preprocessor takes for argument separators, hence the
// variadic parameter.
#define G(field, type, ...)                                                                                  \
    Row {                                                                                                    \
        offsetof(ContextImage, field), sizeof(ContextImage::field), type, __VA_ARGS__                        \
    }

// A row's position takes part in the value written for it, so inserting a row changes the values
// of those after it. The version word is left out because the constructor writes it. The remote
// host has no text in the first layout, where MakeFixture writes a binary address instead. The
// last two rows give their sizes by hand, so only the first 28 and 20 bytes of those members are
// expected to come from the file.
const Row kGeneral[] = {
    G(autoCompleteEnabled, T::U8, {kNo, kNo, 6, 6, 4}),
    G(refreshPeriod, T::I32, {4, 8, 8, 8, 8}),
    G(samplingPeriod, T::I32, {8, 12, 12, 12, 12}),
    G(receiveBufferSize, T::I32, {20, 24, 24, 20, 16}),
    G(sendBufferSize, T::I32, {24, 28, 28, 24, 20}),
    G(fileTransferPort, T::I32, {32, 36, 36, 32, 24}),
    G(remoteFileName, T::Text, {36, 40, 40, 36, 28}),
    G(localFileName, T::Text, {296, 300, 300, 296, 288}),
    G(remoteHost, T::Text, {kNo, 560, 560, 556, 548}),
    G(graphRefreshPeriod, T::I32, {1088, 660, 660, 656, 644}),
    G(graphScale, T::I32, {1092, 664, 664, 660, 648}),
    G(graphUserMaximum, T::I32, {1096, 668, 668, 664, 652}),
    G(StartTimeLaws, T::Raw, {16464, 36512, 36512, 36640, 25744}),
    G(VolumeLaws, T::Raw, {19344, 39392, 39392, 39520, 28624}),
    G(automaticVolumeLaw, T::I32, {22224, 42272, 42272, 42400, 31504}),
    G(automaticStartLaw, T::I32, {22228, 42276, 42276, 42404, 31508}),
    G(automaticPacketSize, T::I32, {22232, 42280, 42280, 42408, 31512}),
    G(automaticRunning, T::U8, {22236, 42284, 42284, 42412, 31516}),
    G(InterPacketDelayLaws, T::Raw, {22240, 42288, 42288, 42416, 31520}),
    G(unitaryMode, T::U8, {25124, 45172, 45172, 45300, 34400}),
    G(tcpEchoWait, T::I32, {40488, 81016, 81016, 81272, 59492}),
    G(udpEchoWait, T::I32, {40492, 81020, 81020, 81276, 59496}),
    G(shaperWindow, T::I32, {40496, 81024, 81024, 81280, 59500}),
    G(shaperMaxPacket, T::I32, {40500, 81028, 81028, 81284, 59504}),
    G(graphCnxBoth, T::Raw, {40504, 81032, 81032, 81288, 59508}),
    G(graphCnxSender, T::Raw, {40520, 81048, 81048, 81304, 59524}),
    G(graphCnxReceiver, T::Raw, {40536, 81064, 81064, 81320, 59540}),
    G(graphLegacyFlag, T::U8, {40552, 81080, 81080, 81336, 59556}),
    G(graphView, T::I32, {40556, 81084, 81084, 81340, 59560}),
    G(graphShowsTx, T::U8, {40560, 81088, 81088, 81344, 59564}),
    G(graphShowsSum, T::U8, {40561, 81089, 81089, 81345, 59565}),
    G(graphLegacyCnxA, T::Raw, {40562, 81090, 81090, 81346, 59566}),
    G(graphLegacyCnxB, T::Raw, {40578, 81106, 81106, 81362, 59582}),
    G(graphLegacyBytes, T::Raw, {40594, 81122, 81122, 81378, 59598}),
    G(clearOnStop, T::U8, {kNo, kNo, kNo, 81382, 59602}),
    Row{offsetof(ContextImage, SenderStatsColumns), 28, T::Raw, {kNo, kNo, kNo, 81992, 60212}},
    Row{offsetof(ContextImage, ReceiverStatsColumns), 20, T::Raw, {kNo, kNo, kNo, 82044, 60264}},
};
#undef G

// The same for a connection, with old offsets counted from the start of its record.
#define R(field, type, ...)                                                                                  \
    Row {                                                                                                    \
        offsetof(CnxParameters, field), sizeof(CnxParameters::field), type, __VA_ARGS__                      \
    }

// Records of v2.1.0 and later (v2.0.12 has its own, below).
const Row kRecord[] = {
    R(address, T::Text, {kNo, 0, 0, 0, 0}),
    R(interfaceText, T::Text, {kNo, 90, 90, 90, 90}),
    R(ipVersion, T::I32, {kNo, 600, 600, 600, 592}),
    R(port, T::I32, {kNo, 1272, 1272, 1272, 600}),
    R(protocol, T::I32, {kNo, 1276, 1276, 1276, 604}),
    R(destinationFile, T::Text, {kNo, 1280, 1280, 1280, 608}),
    R(automaticParticipation, T::I32, {kNo, 1552, 1552, 1552, 868}),
    R(receiverMode, T::I32, {kNo, 1556, 1556, 1556, 872}),
    R(ipv6MulticastDestination, T::U8, {kNo, 2236, 2236, 2240, 1556}),
    R(isReceiverRecord, T::U8, {kNo, 2237, 2237, 2241, 1557}),
};
// Only one old offset is given per row, so these two tables are to be used with column 0; the
// other columns are zero, not kNo. The address is missing because this layout keeps it as a binary
// word at the start of the record.
const Row kV2012Sender[] = {
    R(port, T::I32, {4}),
    R(protocol, T::I32, {8}),
    R(destinationFile, T::Text, {12}),
    R(automaticParticipation, T::I32, {280}),
};
// The fields start at 12 because two address words and an index come first; MakeFixture writes
// those three.
const Row kV2012Receiver[] = {
    R(port, T::I32, {12}),
    R(protocol, T::I32, {16}),
    R(receiverMode, T::I32, {20}),
    R(destinationFile, T::Text, {24}),
};
#undef R

// Where the generator block starts inside a sender or receiver record. In the first layout 284
// plus the 676 bytes of the block gives 960, the whole record.
constexpr int kGeneratorAt[kOldCount] = {284, 1560, 1560, 1560, 876};

// Holds an old file and the image expected from it, and keeps the two in step: each writer that
// fills a field in the file also sets it in the expected image, apart from Put32 and PutText,
// which touch the file alone.
class Fixture {
public:
    // The expected image starts from the defaults, so a field that the old layout lacks must come
    // out of the conversion with its default. The old version word goes into the file only, since
    // the converted image carries the current one.
    explicit Fixture(Old layout) : m_layout(layout), m_bytes(kInfo[layout].size, kNoise) {
        FillDefaultContext(m_expected, 0);
        Put32(0, kInfo[layout].version);
    }

    const std::string& bytes() const { return m_bytes; }
    const ContextImage& expected() const { return m_expected; }
    ContextImage& expected() { return m_expected; }

    void Put32(std::size_t at, std::uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    // Writes the terminator too and leaves noise behind it, so a converter that copies the whole
    // field instead of stopping at the terminator is caught.
    void PutText(std::size_t at, const std::string& text) {
        std::memcpy(&m_bytes[at], text.c_str(), text.size() + 1);
    }

    // Writes one distinct value per row into the file and the same value into the expected record.
    template <std::size_t N>
    void Rows(const Row (&rows)[N], int column, std::size_t oldBase, void* expectedBase, int seed) {
        for (std::size_t i = 0; i < N; ++i) {
            const Row& r = rows[i];
            // Nothing is written on either side: the expected image keeps its default.
            if (r.old[column] == kNo) {
                continue;
            }
            const std::size_t at = oldBase + static_cast<std::size_t>(r.old[column]);
            auto* dst = static_cast<std::uint8_t*>(expectedBase) + r.offset;
            // With seed 12, row 3 gets 1203. Values of different seeds do not meet as long as a
            // table has no more than 100 rows.
            const int value = seed * 100 + static_cast<int>(i);
            switch (r.type) {
            case T::I32:
                Put32(at, static_cast<std::uint32_t>(value));
                std::memcpy(dst, &value, 4);
                break;
            case T::U8:
                // The mask keeps the value the same in a signed and an unsigned char. Row 17 of
                // kGeneral, automaticRunning, gets 117 this way, so flags are expected to be
                // carried over as they are and not reduced to 0 or 1.
                m_bytes[at] = static_cast<char>(value & 0x7F);
                *dst = static_cast<std::uint8_t>(value & 0x7F);
                break;
            case T::Text: {
                const std::string text = "t" + std::to_string(value);
                PutText(at, text);
                std::memset(dst, 0, r.size); // converted texts carry nothing after their terminator
                CopyText(reinterpret_cast<char*>(dst), r.size, text);
                break;
            }
            case T::Raw:
                // Steps of 7 repeat only after 256 bytes, so a block copied from a few bytes too
                // early or too late does not match.
                for (std::size_t k = 0; k < r.size; ++k) {
                    m_bytes[at + k] = static_cast<char>(value + k * 7);
                    dst[k] = static_cast<std::uint8_t>(value + k * 7);
                }
                break;
            }
        }
    }

    // The generator block: the first three layouts kept a 676-byte block (TTL at 412, text at 416).
    void Generator(std::size_t at, TrafficGeneratorParameters& expected, int seed) {
        // The block is built in the current structure and copied into the file, as both agree in
        // place up to adjustDelay. What differs between file and expectation is then patched on
        // one side, so the order of the steps below matters.
        TrafficGeneratorParameters g = DefaultGeneratorParameters();
        auto* ints = reinterpret_cast<std::int32_t*>(&g);
        // Treats everything before the file name as four-byte integers. Seed 12 puts 12003 into
        // the fourth of them.
        for (std::size_t k = 0; k < offsetof(TrafficGeneratorParameters, fileName) / 4; ++k) {
            ints[k] = seed * 1000 + static_cast<int>(k);
        }
        for (std::size_t off = offsetof(TrafficGeneratorParameters, loopCount);
             off < offsetof(TrafficGeneratorParameters, rttHeader); off += 4) {
            std::memcpy(reinterpret_cast<char*>(&g) + off, &seed, 4);
            // Set after the word copy of each pass, so the plain seed cannot remain here: seed 53
            // leaves 13.
            g.delayLaw = seed % 20;
        }
        g.rttHeader = 1;
        g.dscp = 0xB8; // a whole TOS byte
        g.useBitRate = 1;
        g.bitRate = 777;
        g.adjustDelay = 0;
        const bool oldBlock = m_layout <= kV22;
        char* raw = &m_bytes[at];
        // Stops after adjustDelay. Whatever follows stays noise in the file unless it is written
        // below.
        std::memcpy(raw, &g, offsetof(TrafficGeneratorParameters, adjustDelay) + 1);
        // Noise goes into the file's padding only, while g keeps its own bytes there. A converter
        // that copies the block whole, padding included, therefore fails the comparison.
        std::memset(raw + offsetof(TrafficGeneratorParameters, pad1), kNoise, sizeof g.pad1);
        std::memset(raw + offsetof(TrafficGeneratorParameters, pad2), kNoise, sizeof g.pad2);
        std::memset(raw + offsetof(TrafficGeneratorParameters, fileName), kNoise, sizeof g.fileName);
        PutText(at + offsetof(TrafficGeneratorParameters, fileName), "file" + std::to_string(seed));
        CopyText(g.fileName, "file" + std::to_string(seed));
        g.ttl = 64;
        CopyText(g.legacyText, "legacy");
        // The old block has no packet rate, so g keeps the values it already has for both packet
        // rate fields.
        if (oldBlock) {
            Put32(at + 412, 64);
            PutText(at + 416, "legacy");
        } else {
            g.usePacketRate = 1;
            g.packetRate = 333;
            raw[offsetof(TrafficGeneratorParameters, usePacketRate)] = 1;
            Put32(at + offsetof(TrafficGeneratorParameters, packetRate), 333);
            Put32(at + offsetof(TrafficGeneratorParameters, ttl), 64);
            PutText(at + offsetof(TrafficGeneratorParameters, legacyText), "legacy");
        }
        // The file holds the whole TOS byte and the converted record only its upper six bits: 0xB8
        // shifted right by 2 is 0x2E. This has to come after the copy into the file, which must
        // still hold 0xB8.
        g.dscp = 0x2E;
        expected = g;
    }

    // Block lengths follow from kInfo: 287 bytes in v2.1.0, 292 in v2.2 and 304 from v2.3 on. The
    // part number, 0 for senders and 1 for receivers, goes into the header and the file name, so
    // swapped blocks show up.
    void Export(std::size_t at, ExportParameters& e, int part) {
        const bool current = m_layout >= kV23;
        const char head[4] = {1, 1, 0, static_cast<char>(part)};
        std::memcpy(&m_bytes[at], head, 4);
        std::memcpy(&e, head, 4);
        PutText(at + 4, "export" + std::to_string(part));
        CopyText(e.fileName, "export" + std::to_string(part));
        for (int k = 0; k < 16; ++k) {
            m_bytes[at + 264 + k] = static_cast<char>(k % 2);
            e.connections[k] = static_cast<std::uint8_t>(k % 2);
        }
        // Seven statistics flags from 280 end at 287, the end of the v2.1.0 block. The later flags
        // keep their defaults when the older layouts are converted.
        const int statistics = current ? 13 : 7;
        for (int k = 0; k < statistics; ++k) {
            m_bytes[at + 280 + k] = 1;
            e.statistics[k] = 1;
        }
        // This layout stores the size in kilobytes, and 2048 becomes 3 megabytes. It has no
        // enabled byte of its own; the flag is expected to follow the first header byte, set to 1
        // above. In v2.1.0 neither value is stored, so both keep their defaults.
        if (m_layout == kV22) {
            Put32(at + 288, 2048);
            e.maxSizeMB = 3;
            e.enabled = 1;
        } else if (current) {
            Put32(at + 296, 77);
            m_bytes[at + 300] = 1;
            e.maxSizeMB = 77;
            e.enabled = 1;
        }
    }

private:
    Old m_layout;
    std::string m_bytes;
    ContextImage m_expected;
};

// Seeds are 1 for the general fields, 10 + n for senders and 50 + n for receivers, so a value
// taken from the wrong connection or the wrong side differs from the expected one.
std::unique_ptr<Fixture> MakeFixture(Old layout) {
    auto f = std::make_unique<Fixture>(layout);
    const LayoutInfo& info = kInfo[layout];
    ContextImage& e = f->expected();
    f->Rows(kGeneral, layout, 0, &e, 1);
    if (layout == kV2012) {
        f->Put32(556, inet_addr("192.168.5.6"));
        CopyText(e.remoteHost, "192.168.5.6");
    }
    for (int n = 0; n < kCnxCount; ++n) {
        const std::size_t sender = info.senderAt + static_cast<std::size_t>(n) * info.record;
        const std::size_t receiver = info.receiverAt + static_cast<std::size_t>(n) * info.record;
        CnxParameters& s = e.SenderCnx[n];
        CnxParameters& r = e.ReceiverCnx[n];
        if (layout == kV2012) {
            f->Rows(kV2012Sender, 0, sender, &s, 10 + n);
            f->Rows(kV2012Receiver, 0, receiver, &r, 50 + n);
            const std::string to = "10.0.0." + std::to_string(n + 1);
            f->Put32(sender, inet_addr(to.c_str()));
            // Clears the default text first, since a longer one would leave its tail behind the
            // new terminator.
            std::memset(s.address, 0, sizeof s.address);
            CopyText(s.address, to);
            f->Put32(receiver, inet_addr("172.16.0.1"));
            f->Put32(receiver + 4, inet_addr(("10.9.9." + std::to_string(n)).c_str()));
            f->Put32(receiver + 8, 1);
            std::memset(r.address, 0, sizeof r.address);
            CopyText(r.address, "10.9.9." + std::to_string(n));
        } else {
            f->Rows(kRecord, layout, sender, &s, 10 + n);
            f->Rows(kRecord, layout, receiver, &r, 50 + n);
        }
        f->Generator(sender + static_cast<std::size_t>(kGeneratorAt[layout]), s.generator, 10 + n);
        f->Generator(receiver + static_cast<std::size_t>(kGeneratorAt[layout]), r.generator, 50 + n);
    }
    if (layout != kV2012) {
        f->Export(info.senderExport, e.SenderExportParameters, 0);
        f->Export(info.receiverExport, e.ReceiverExportParameters, 1);
    }
    return f;
}

// Serves the failure message only. The offset can be looked up among the members of ContextImage;
// padding bytes count as well.
std::string FirstDifference(const ContextImage& a, const ContextImage& b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
    for (std::size_t i = 0; i < sizeof a; ++i) {
        if (x[i] != y[i]) {
            return "first difference at offset " + std::to_string(i);
        }
    }
    return "identical";
}

TEST_F(ContextFilesTest, EveryOlderLayoutConvertsFieldByFieldOverDefaults) {
    for (int layout = 0; layout < kOldCount; ++layout) {
        const LayoutInfo& info = kInfo[layout];
        SCOPED_TRACE(info.releases);
        const auto fixture = MakeFixture(static_cast<Old>(layout));
        const std::string path = dir.file("old.ctx");
        test::WriteFile(path, fixture->bytes());

        ContextImage converted;
        ASSERT_TRUE(ConvertOldContext(reinterpret_cast<const std::uint8_t*>(fixture->bytes().data()),
                                      fixture->bytes().size(), converted, 0));
        EXPECT_EQ(converted.version, kContextVersion);
        EXPECT_TRUE(Same(converted, fixture->expected())) << FirstDifference(converted, fixture->expected());

        // Loading the file gives the same image, with the automatic mode not running.
        ASSERT_TRUE(ReadContextFile(state, services, path, true, false, false, reset));
        // An old file is converted on loading without any question to the user.
        EXPECT_TRUE(prompt.Requests().empty());
        // The direct conversion carries over the 117 from the file, whereas loading has to clear
        // it. It is the only byte in which the two images may differ.
        converted.automaticRunning = 0;
        EXPECT_TRUE(Same(live, converted));

        const std::string trace = TraceText();
        const std::string line = std::string("Conversion of old context (") + info.releases + ")";
        // The line ending tells the opening line from the finishing one, which begins with the
        // same words. If the opening line is absent, find gives npos, which is less than nothing,
        // and the check fails.
        EXPECT_LT(trace.find(line + "\r\n"), trace.find(line + " finished"));

        // Saving replaces the old file at the same path with the current layout, byte for byte the
        // live image. The next round writes its own old file over it.
        ASSERT_TRUE(OnFileSave(state, services));
        const std::string saved = test::ReadFile(path);
        EXPECT_EQ(saved.size(), 60328u);
        EXPECT_EQ(saved, Bytes(live));
    }
}

// A sender takes its address from the first word. A receiver takes the second word when the index
// is 1, or when the index is 0 and the first word is not zero. Other indexes, and a second word
// with all bits set, give ANY_ADDRESS.
TEST(ContextConversion, FirstLayoutAddressWords) {
    struct Case {
        std::uint32_t word0;
        std::uint32_t word1;
        std::int32_t index;
        const char* sender; // sender address from word0
        const char* receiver;
    };
    const std::uint32_t loopback = 0x0100007F; // bytes 7F 00 00 01 in file order
    const std::uint32_t other = inet_addr("10.1.2.3");
    const Case cases[] = {
        {0, other, 1, "NO_ADDRESS", "10.1.2.3"},
        {loopback, other, 0, "127.0.0.1", "10.1.2.3"}, // the address at 4 is the one written
        {0, other, 0, "NO_ADDRESS", "ANY_ADDRESS"},
        {loopback, 0xFFFFFFFFu, 1, "127.0.0.1", "ANY_ADDRESS"},
        {loopback, other, 2, "127.0.0.1", "ANY_ADDRESS"},
        {loopback, other, -1, "127.0.0.1", "ANY_ADDRESS"},
    };
    for (const Case& c : cases) {
        // Everything not written below stays zero, which is why the second connection at the end
        // must read as having no address on either side.
        std::string bytes(40600, '\0');
        const std::uint32_t version = 0x01000000;
        std::memcpy(&bytes[0], &version, 4);
        std::memcpy(&bytes[1104], &c.word0, 4);
        std::memcpy(&bytes[25128], &c.word0, 4);
        std::memcpy(&bytes[25128 + 4], &c.word1, 4);
        std::memcpy(&bytes[25128 + 8], &c.index, 4);
        ContextImage image;
        ASSERT_TRUE(
            ConvertOldContext(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, 0));
        EXPECT_EQ(TextOf(image.SenderCnx[0].address), c.sender);
        // This layout stores no IP version, so the converted record has to accept either.
        EXPECT_EQ(image.SenderCnx[0].ipVersion, kIpVersionEither);
        EXPECT_EQ(TextOf(image.ReceiverCnx[0].address), c.receiver);
        EXPECT_EQ(TextOf(image.SenderCnx[1].address), "NO_ADDRESS");
        EXPECT_EQ(TextOf(image.ReceiverCnx[1].address), "ANY_ADDRESS");
    }
}

// The result is the whole megabytes plus one, so an exact megabyte also goes up: 1024 / 1024 + 1
// is 2, and 1023 / 1024 + 1 is 1.
TEST(ContextConversion, ExportSizeInKilobytesBecomesMegabytesRoundedUp) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {{2048, 3}, {0, 1}, {1023, 1}, {1024, 2}};
    for (const auto& [kilobytes, megabytes] : cases) {
        std::string bytes(81712, '\0');
        const std::uint32_t version = 0x20200000;
        std::memcpy(&bytes[0], &version, 4);
        std::memcpy(&bytes[81128 + 288], &kilobytes, 4);
        // Set for the receiver block alone, to show that each block's enabled flag comes from its
        // own first byte.
        bytes[81420] = 1; // receiver block's defined byte
        ContextImage image;
        ASSERT_TRUE(
            ConvertOldContext(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, 0));
        EXPECT_EQ(image.SenderExportParameters.maxSizeMB, megabytes) << kilobytes;
        EXPECT_EQ(image.SenderExportParameters.enabled, 0);
        EXPECT_EQ(image.ReceiverExportParameters.enabled, 1);
    }
}

// Version word and file size must belong to the same layout; either one being familiar is not
// enough.
TEST(ContextConversion, ConverterRefusesWhatIsNotAWholeOldFile) {
    ContextImage image;
    FillDefaultContext(image, 0);
    const ContextImage before = image;
    std::string bytes(60320, '\0');
    const std::uint32_t wrong = 0x20300000; // v2.3 word in a v2.4 sized file
    std::memcpy(&bytes[0], &wrong, 4);
    EXPECT_FALSE(
        ConvertOldContext(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, 0));
    // The current version is no old layout either, so the converter turns it down rather than
    // copying it.
    const std::uint32_t current = kContextVersion;
    std::memcpy(&bytes[0], &current, 4);
    EXPECT_FALSE(
        ConvertOldContext(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, 0));
    // Neither refusal may have touched the caller's image, not even in part.
    EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
}

} // namespace
} // namespace ondara
