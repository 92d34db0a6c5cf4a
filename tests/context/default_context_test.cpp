/*
 * Pins down the built-in context image: its saved bytes, its field values, its law tables in both
 * unit modes, and what a full or one-sided reset writes into it. The tests work on the fixture's
 * live image or on images of their own, and take a freshly filled default image as the reference
 * for the resets. The reset tests compare raw bytes, so a stray write to a field that should be
 * left alone fails as surely as a wrong default.
 */
#include "common/text_field.h"
#include "main_program/core/units.h"
#include "tests/context/context_test_support.h"

#include <cstring>
#include <memory>

namespace ondara {
namespace {

using test::ContextFilesTest;

TEST_F(ContextFilesTest, DefaultImageSavesAsCurrentLayoutFile) {
    const std::string path = dir.file("default.ctx");
    ASSERT_TRUE(SaveContextFile(path, live));
    const std::string bytes = test::ReadFile(path);
    // The size belongs to the file layout: the file is the image byte for byte, as the last check
    // shows, so a larger ContextImage changes this number.
    ASSERT_EQ(bytes.size(), 60328u);
    // The explicit length is needed because the text starts with zero bytes; built from the
    // literal alone, the string would end at the first one and be empty.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x70\x20", 4));
    EXPECT_EQ(bytes, Bytes(live));
}

TEST_F(ContextFilesTest, DefaultRecordsAndGeneralValues) {
    const ContextImage& c = live;
    EXPECT_EQ(c.refreshPeriod, 2);
    EXPECT_EQ(c.samplingPeriod, 5);
    EXPECT_EQ(c.fileTransferPort, 2500);
    EXPECT_EQ(c.graphUserMinimum, 1);
    EXPECT_EQ(c.graphUserMaximum, 5);
    EXPECT_EQ(c.automaticPacketSize, 1460);
    EXPECT_EQ(c.unitaryMode, 1);
    EXPECT_EQ(c.udpEchoWait, 700);
    EXPECT_EQ(c.graphShowsTx, 1);
    const std::int32_t senderColumns[kStatisticCount] = {0, 2, 3, 4, 6, 7, 11};
    // The sender list shows that kStatisticCount is at least 7, so the five receiver values are
    // followed by zeros from the initialiser. The memcmp covers those too, and a leftover column
    // number after the fifth fails.
    const std::int32_t receiverColumns[kStatisticCount] = {4, 6, 0, 2, 11};
    EXPECT_EQ(std::memcmp(c.SenderStatsColumns, senderColumns, sizeof senderColumns), 0);
    EXPECT_EQ(std::memcmp(c.ReceiverStatsColumns, receiverColumns, sizeof receiverColumns), 0);
    EXPECT_EQ(c.SenderExportParameters.maxSizeMB, 10);
    EXPECT_EQ(c.ReceiverExportParameters.maxSizeMB, 10);

    // The reference for both sides. In each row the receiver generator equals the sender's and the
    // sender's equals g, so the checks on g after the loop hold for every record.
    const TrafficGeneratorParameters g = DefaultGeneratorParameters();
    for (int n = 0; n < kCnxCount; ++n) {
        const CnxParameters& s = c.SenderCnx[n];
        const CnxParameters& r = c.ReceiverCnx[n];
        EXPECT_EQ(TextOf(s.address), "NO_ADDRESS");
        EXPECT_EQ(TextOf(r.address), "ANY_ADDRESS");
        EXPECT_EQ(TextOf(s.interfaceText), "Undefined");
        EXPECT_EQ(TextOf(r.interfaceText), "Undefined");
        EXPECT_EQ(s.port, 2009);
        EXPECT_EQ(r.sourcePort, 1024);
        EXPECT_EQ(s.ipVersion, kIpVersionEither);
        EXPECT_EQ(s.isReceiverRecord, 0);
        EXPECT_EQ(r.isReceiverRecord, 1);
        EXPECT_EQ(std::memcmp(&r.generator, &s.generator, sizeof g), 0) << "cnx " << n;
        EXPECT_EQ(std::memcmp(&s.generator, &g, sizeof g), 0);
    }
    EXPECT_EQ(g.generatorType, 1);
    EXPECT_EQ(g.contentFixed, 0x5A);
    EXPECT_EQ(g.sizeFixed, 1460);
    EXPECT_EQ(g.delayRampMax, 200);
    EXPECT_EQ(g.bitRate, 50);
    EXPECT_EQ(g.adjustDelay, 1);
    EXPECT_EQ(g.packetRate, 10);
}

// One law kind with the texts expected in its first four slots; names[i] and decimalRanges[i]
// describe the same slot.
struct LawCase {
    LawKind kind;
    const char* names[4];
    const char* decimalRanges[4];
};

TEST_F(ContextFilesTest, DefaultLawTablesHoldFourNamedUniformLaws) {
    // Volumes carry three significant digits (10.0 kB, 2.50 MB, 110 MB), while a long duration is
    // split into units: 100 s reads 1 mn 40 s.
    const LawCase cases[] = {
        {kLawKindStartTime,
         {"Default", "Close connection law", "Far off connection law", "Variable connection law"},
         {"20 ms to 50 ms", "100 ms to 200 ms", "10 s to 20 s", "1 ms to 1 mn 40 s"}},
        {kLawKindVolume,
         {"Default", "Small volume", "High volume", "Variable"},
         {"10.0 kB to 2.50 MB", "5.00 MB to 10.0 MB", "110 MB to 1.05 GB", "11.0 MB to 950 GB"}},
        {kLawKindDelay,
         {"Default", "Close delay law", "Far off delay law", "Variable delay law"},
         {"0 ms to 5 ms", "10 ms to 20 ms", "500 ms to 1 s", "1 ms to 1 s"}},
    };
    for (const LawCase& c : cases) {
        // A kind that is neither start time nor volume falls through to the delay laws, so a new
        // kind in the cases needs a branch here.
        const LawDefinition* table = c.kind == kLawKindStartTime ? live.StartTimeLaws
                                     : c.kind == kLawKindVolume  ? live.VolumeLaws
                                                                 : live.InterPacketDelayLaws;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(TextOf(table[i].name), c.names[i]);
            EXPECT_EQ(table[i].parameters.type, kLawUniform);
            EXPECT_EQ(TextOf(table[i].description), std::string("Uniform Law\nRange: ") + c.decimalRanges[i]);
        }
        for (int i = 4; i < kLawCount; ++i) {
            EXPECT_EQ(TextOf(table[i].name), "") << "slot " << i << " must be free";
        }
    }
}

TEST_F(ContextFilesTest, VolumeLawTextsFollowBinaryUnits) {
    ContextImage image;
    // The 1 selects binary units, which change only how volumes are written: 10000 / 1024 gives
    // 9.77 KiB and 2500000 / 1048576 gives 2.38 MiB. Durations read the same in both modes.
    FillDefaultContext(image, 1);
    EXPECT_EQ(TextOf(image.VolumeLaws[0].description), "Uniform Law\nRange: 9.77 KiB to 2.38 MiB");
    EXPECT_EQ(TextOf(image.StartTimeLaws[0].description), "Uniform Law\nRange: 20 ms to 50 ms");
}

TEST_F(ContextFilesTest, InitDefaultContextClearsRunTimeState) {
    live.graphView = 2;
    // Besides refilling the image, the call must ask for exactly one reset, AllStatistics, and
    // clear the stop flag once through the services.
    InitDefaultContext(live, 0, services, reset);
    ContextImage expected;
    FillDefaultContext(expected, 0);
    EXPECT_TRUE(Same(live, expected));
    EXPECT_EQ(resets, std::vector<RunTimeReset>{RunTimeReset::AllStatistics});
    EXPECT_EQ(services.stopFlagClears, 1);
}

// Every field the reset names takes its default; the source ports and run-time destination
// flags of the records stay, as does everything outside the part.
TEST_F(ContextFilesTest, ResetOfOnePartLeavesTheRestByteIdentical) {
    for (const bool senderSide : {true, false}) {
        SCOPED_TRACE(senderSide ? "sender" : "receiver");
        auto image = std::make_unique<ContextImage>();
        FillDefaultContext(*image, 0);
        for (CnxParameters* side : {image->SenderCnx, image->ReceiverCnx}) {
            for (int n = 0; n < kCnxCount; ++n) {
                CnxParameters& c = side[n];
                // Fills the array to its last byte. A reset that rewrote only the new text and its
                // terminator would leave 'a' bytes behind it and fail the byte comparison.
                std::memset(c.address, 'a', sizeof c.address); // no terminator
                CopyText(c.interfaceText, "eth0 (IPv4 Address: 10.0.0.5)");
                CopyText(c.destinationFile, "/tmp/keep");
                c.ipVersion = 1;
                c.port = 3000 + n;
                c.protocol = kProtocolUdp;
                c.isReceiverRecord = 7;
                c.multicastDestination = c.broadcastDestination = 1;
                c.generator.sizeFixed = 99;
                c.useSourcePort = 1;
                c.sourcePort = 5000 + n;
                c.ipv6Destination = c.ipv6MulticastDestination = c.portInvalid = 1;
            }
        }
        // A sender reset restores automaticParticipation and a receiver reset restores
        // receiverMode, so each is set on the side where its default must come back.
        for (int n = 0; n < kCnxCount; ++n) {
            image->SenderCnx[n].automaticParticipation = 1;
            image->ReceiverCnx[n].receiverMode = kReceiverEchoer;
        }
        image->SenderExportParameters.enabled = image->ReceiverExportParameters.enabled = 1;
        image->SenderStatsColumns[0] = image->ReceiverStatsColumns[0] = 12;
        image->clearOnStop = 1;
        // The law table and refreshPeriod belong to neither side and must come through both runs
        // unchanged.
        image->StartTimeLaws[5].parameters.p1 = 3;
        image->refreshPeriod = 9;
        const auto before = std::make_unique<ContextImage>(*image);

        ResetSideToDefaults(*image, senderSide);

        // Starts from the snapshot and takes defaults only for the part being reset, so that a
        // write anywhere else shows up as a difference.
        auto expected = std::make_unique<ContextImage>(*before);
        ContextImage defaults;
        FillDefaultContext(defaults, 0);
        CnxParameters* records = senderSide ? expected->SenderCnx : expected->ReceiverCnx;
        const CnxParameters* fresh = senderSide ? defaults.SenderCnx : defaults.ReceiverCnx;
        for (int n = 0; n < kCnxCount; ++n) {
            // Takes the whole default record, then puts back what the reset must keep. In row 0
            // the port returns from 3000 to 2009, while sourcePort stays 5000.
            const CnxParameters kept = records[n];
            records[n] = fresh[n];
            records[n].useSourcePort = kept.useSourcePort;
            records[n].sourcePort = kept.sourcePort;
            records[n].ipv6Destination = kept.ipv6Destination;
            records[n].ipv6MulticastDestination = kept.ipv6MulticastDestination;
            records[n].portInvalid = kept.portInvalid;
            // destinationFile and receiverMode outlive a sender reset but not a receiver reset;
            // for automaticParticipation it is the other way round.
            if (senderSide) {
                std::memcpy(records[n].destinationFile, kept.destinationFile, sizeof kept.destinationFile);
                records[n].receiverMode = kept.receiverMode;
            } else {
                records[n].automaticParticipation = kept.automaticParticipation;
            }
        }
        if (senderSide) {
            expected->SenderExportParameters = defaults.SenderExportParameters;
            std::memcpy(expected->SenderStatsColumns, defaults.SenderStatsColumns,
                        sizeof defaults.SenderStatsColumns);
            // clearOnStop goes with the sender side: after a receiver reset it must still be 1.
            expected->clearOnStop = 0;
        } else {
            expected->ReceiverExportParameters = defaults.ReceiverExportParameters;
            std::memcpy(expected->ReceiverStatsColumns, defaults.ReceiverStatsColumns,
                        sizeof defaults.ReceiverStatsColumns);
        }
        EXPECT_TRUE(Same(*image, *expected));
    }
    EXPECT_TRUE(resets.empty()) << "a part reset touches no statistic";
}

} // namespace
} // namespace ondara
