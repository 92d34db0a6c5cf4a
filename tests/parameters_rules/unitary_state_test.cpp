// The unitary dialog's control table: what is enabled, checked and titled after opening and after
// each action, by protocol, side, IP version and throughput limit; the law choices; OK and Cancel.

#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/core/formatting.h"
#include "main_program/parameters/unitary_state.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace ondara {
namespace {

using C = UnitaryControl;

// GoogleTest builds a new fixture for each test, so a change to the image in one test cannot reach
// the next. Tests set up the stored record first and open the dialog afterwards.
class UnitaryStateTest : public ::testing::Test {
protected:
    UnitaryStateTest() : m_image(std::make_unique<ContextImage>()) { FillDefaultContext(*m_image, 0); }

    CnxParameters& Sender(int n) { return m_image->SenderCnx[n]; }
    CnxParameters& Receiver(int n) { return m_image->ReceiverCnx[n]; }

    // Hands back a state that is already open. The connection number counts from zero, so
    // connection 5 is titled #06, and sender picks between the two records of that number.
    std::unique_ptr<UnitaryState> Open(int cnx, bool sender, UnitaryEnvironment env = {}) {
        auto state = std::make_unique<UnitaryState>(*m_image, cnx, sender, env);
        state->Open();
        return state;
    }

    // Must outlive the states the tests open, which work on this very image and not on a copy:
    // PressOk stores into it, law descriptions are written back into it, and a law added after
    // opening shows up once the editor closes.
    std::unique_ptr<ContextImage> m_image;
};

// Looks at the enabled flag alone, since a greyed control can still be checked or hold its text.
bool On(const UnitaryState& s, C c) {
    return s.Control(c).enabled;
}

TEST_F(UnitaryStateTest, SourceRadiosSwitchTheirGroups) {
    Sender(2).protocol = kProtocolUdp;
    auto s = Open(2, true);
    struct Row {
        int source;
        bool law, file, generator;
    };
    // All three sources are clicked on one state, so each click must also switch off the group
    // that the click before it switched on.
    for (const Row& row :
         {Row{0, true, false, false}, Row{1, false, false, true}, Row{2, false, true, false}}) {
        s->ClickSource(row.source);
        EXPECT_EQ(s->Working().generatorType, row.source);
        EXPECT_EQ(s->Control(C::SourceLaw).checked, row.source == 0);
        EXPECT_EQ(s->Control(C::SourcePackets).checked, row.source == 1);
        EXPECT_EQ(s->Control(C::SourceFile).checked, row.source == 2);
        for (C c : {C::VolumeLawGroup, C::VolumeLawCombo, C::VolumeLawEdit, C::VolumeLawDescription}) {
            EXPECT_EQ(On(*s, c), row.law) << ObjectNameOf(c) << " source " << row.source;
        }
        for (C c : {C::FileGroup, C::FileName, C::Browse, C::LoopCounter, C::IdleTime, C::LoopLabel,
                    C::IdleLabel}) {
            EXPECT_EQ(On(*s, c), row.file) << ObjectNameOf(c) << " source " << row.source;
        }
        for (C c : {C::GeneratorGroup, C::ContentGroup, C::PacketsNumber, C::PacketsNumberLabel,
                    C::ContentFixedRadio, C::ContentRampRadio, C::ContentFixed}) {
            EXPECT_EQ(On(*s, c), row.generator) << ObjectNameOf(c) << " source " << row.source;
        }
        // The content radio of the mode stays checked, whatever the source.
        EXPECT_TRUE(s->Control(C::ContentFixedRadio).checked);
        // A content field needs both the packets source and its own mode. With source 1 the mode
        // is still fixed, so ContentFixed is on while ContentRandomMin stays off.
        EXPECT_FALSE(On(*s, C::ContentRandomMin));
    }
}

// Size, delay and content each keep their own mode number. Size mode 3 is the ramp, delay mode 4
// the law and content mode 2 the alternated pair.
TEST_F(UnitaryStateTest, ModeRadiosEnableTheirFields) {
    auto s = Open(0, true);
    s->ClickSizeMode(3);
    EXPECT_TRUE(s->Control(C::SizeRampRadio).checked);
    EXPECT_FALSE(s->Control(C::SizeFixedRadio).checked);
    for (C c : {C::SizeRampMin, C::SizeRampMax, C::SizeRampStep}) {
        EXPECT_TRUE(On(*s, c));
    }
    for (C c : {C::SizeFixed, C::SizeRandomMin, C::SizeAlternated2}) {
        EXPECT_FALSE(On(*s, c));
    }
    s->ClickDelayMode(4);
    EXPECT_TRUE(On(*s, C::DelayLawCombo));
    EXPECT_TRUE(On(*s, C::DelayLawEdit));
    EXPECT_FALSE(On(*s, C::DelayFixed));
    s->ClickContentMode(2);
    EXPECT_TRUE(On(*s, C::ContentAlternated1));
    EXPECT_TRUE(On(*s, C::ContentAlternated2));
    EXPECT_FALSE(On(*s, C::ContentFixed));
    EXPECT_EQ(s->Working().contentMode, 2);
}

// The option raises the smallest data size from 1 to 15 bytes, and the title, the field limits and
// OK must follow together. The typed 14 is valid against 1, turns invalid against 15 without
// another keystroke, and 15 brings OK back.
TEST_F(UnitaryStateTest, RttOptionSetsTheSizeMinimumAndTitle) {
    Sender(0).protocol = kProtocolTcp;
    auto s = Open(0, true);
    EXPECT_EQ(s->Control(C::SizeGroup).text, "TCP Data Size (1 to 65535 bytes)");
    EXPECT_EQ(s->FieldSpec(C::SizeFixed).minValue, 1.0f);
    s->FieldChanged(C::SizeFixed, "14");
    EXPECT_TRUE(s->OkEnabled());
    s->ClickRtt(true);
    EXPECT_TRUE(s->Control(C::RttYes).checked);
    EXPECT_FALSE(s->Control(C::RttNo).checked);
    EXPECT_EQ(s->Control(C::SizeGroup).text, "TCP Data Size (15 to 65535 bytes)");
    EXPECT_EQ(s->FieldSpec(C::SizeFixed).minValue, 15.0f);
    // The step is a difference between two sizes, not a size itself, so its minimum stays at 1.
    EXPECT_EQ(s->FieldSpec(C::SizeRampStep).minValue, 1.0f);
    EXPECT_FALSE(s->OkEnabled());
    s->FieldChanged(C::SizeFixed, "15");
    EXPECT_TRUE(s->OkEnabled());
}

TEST_F(UnitaryStateTest, TcpNeverOffersThePacketRate) {
    Sender(0).protocol = kProtocolTcp;
    // The limit is stored in the record on purpose: if opening honoured it for TCP, the delay
    // would be greyed as it is for UDP, yet size and delay must both stay editable.
    Sender(0).generator.usePacketRate = 1;
    auto s = Open(0, true);
    EXPECT_FALSE(On(*s, C::UsePacketRate));
    EXPECT_FALSE(On(*s, C::PacketRateGroup));
    EXPECT_FALSE(On(*s, C::PacketRate));
    EXPECT_TRUE(On(*s, C::SizeFixed));
    EXPECT_TRUE(On(*s, C::DelayFixed));
    s->ToggleBitRate();
    s->ToggleBitRate();
    EXPECT_FALSE(On(*s, C::UsePacketRate));
    EXPECT_FALSE(On(*s, C::PacketRate));
}

// Turning one limit on clears the other, and turning it off again leaves both clear. A limit also
// takes over either the size or the delay: the adjusted one is greyed while the other can still be
// typed. Each step starts from the state the previous one left, so their order matters.
TEST_F(UnitaryStateTest, ThroughputLimitsExcludeEachOther) {
    Sender(0).protocol = kProtocolUdp;
    auto s = Open(0, true);
    EXPECT_FALSE(On(*s, C::BitRate));
    EXPECT_FALSE(On(*s, C::PacketRate));
    EXPECT_TRUE(On(*s, C::UseBitRate));
    EXPECT_TRUE(On(*s, C::UsePacketRate));

    s->ToggleBitRate(); // default: the delay is adjusted
    EXPECT_TRUE(s->Control(C::UseBitRate).checked);
    EXPECT_TRUE(On(*s, C::BitRate));
    EXPECT_TRUE(On(*s, C::DelayAdjusted) && On(*s, C::SizeAdjusted));
    EXPECT_TRUE(s->Control(C::DelayAdjusted).checked);
    EXPECT_TRUE(On(*s, C::SizeFixed));
    EXPECT_FALSE(On(*s, C::DelayGroup));
    EXPECT_FALSE(On(*s, C::DelayFixed));

    s->ClickDelayAdjusted(false); // the data size is adjusted instead
    EXPECT_TRUE(s->Control(C::SizeAdjusted).checked);
    EXPECT_FALSE(s->Control(C::DelayAdjusted).checked);
    EXPECT_FALSE(On(*s, C::SizeGroup));
    EXPECT_FALSE(On(*s, C::SizeFixed));
    EXPECT_TRUE(On(*s, C::DelayFixed));

    s->TogglePacketRate(); // clears the kb/s limit
    EXPECT_EQ(s->Working().useBitRate, 0);
    EXPECT_EQ(s->Working().usePacketRate, 1);
    EXPECT_FALSE(s->Control(C::UseBitRate).checked);
    EXPECT_TRUE(s->Control(C::UsePacketRate).checked);
    EXPECT_TRUE(On(*s, C::PacketRate));
    EXPECT_FALSE(On(*s, C::BitRate));
    // The size was the adjusted quantity under the kb/s limit, but that choice does not carry
    // over: with a packets/s limit the delay gives way and the size can be typed again.
    EXPECT_TRUE(On(*s, C::SizeFixed));
    EXPECT_FALSE(On(*s, C::DelayFixed));

    s->ToggleBitRate(); // clears the packets/s limit
    EXPECT_EQ(s->Working().usePacketRate, 0);
    EXPECT_FALSE(On(*s, C::PacketRate));
    s->ToggleBitRate(); // both clear: size and delay back
    EXPECT_EQ(s->Working().useBitRate, 0);
    EXPECT_EQ(s->Working().usePacketRate, 0);
    EXPECT_TRUE(On(*s, C::SizeFixed));
    EXPECT_TRUE(On(*s, C::DelayFixed));
    EXPECT_FALSE(On(*s, C::BitRate));
    EXPECT_FALSE(On(*s, C::PacketRate));
}

// The record holds two settings an ICMP sender is not offered, the law source and a kb/s limit.
// Opening replaces the source by 1 in the working copy but leaves the limit as stored.
TEST_F(UnitaryStateTest, IcmpSenderVariant) {
    Sender(4).protocol = kProtocolIcmp;
    Sender(4).generator.generatorType = 0;
    Sender(4).generator.useBitRate = 1;
    Sender(4).generator.adjustDelay = 1;
    auto s = Open(4, true);
    EXPECT_EQ(s->Working().generatorType, 1);
    EXPECT_TRUE(s->Control(C::SourcePackets).checked);
    for (C c : {C::SourceLaw, C::SourceFile, C::RttYes, C::RttNo, C::RttGroup, C::BitRateGroup, C::BitRate,
                C::UseBitRate, C::DelayAdjusted, C::SizeAdjusted}) {
        EXPECT_FALSE(On(*s, c)) << ObjectNameOf(c);
    }
    EXPECT_EQ(s->Working().useBitRate, 1); // kept, only greyed
    // The kept limit has no effect here: useBitRate with adjustDelay greys the delay for UDP, but
    // for ICMP size and delay both stay on.
    EXPECT_TRUE(On(*s, C::SizeFixed));
    EXPECT_TRUE(On(*s, C::DelayFixed));
    EXPECT_TRUE(On(*s, C::UsePacketRate));
    EXPECT_EQ(s->Control(C::DelayGroup).text, "ICMP Echo Reply Receiving Timeout");
    EXPECT_EQ(s->Control(C::SizeGroup).text, "ICMP Echo Request Data Size (1 to 65,535 bytes)");
    EXPECT_EQ(s->Control(C::Step1Group).text,
              "Step1: Define ICMP Echo Request packet number and packet content");
    EXPECT_EQ(s->Control(C::Step2Group).text,
              "Step2: Specify ICMP Echo Request Data size and packets parameters");
    EXPECT_EQ(s->Control(C::GeneratorGroup).text, "ICMP Echo Request Packets Generator Parameters");
    EXPECT_EQ(s->Control(C::ContentGroup).text, "ICMP Echo Request Packet Contents (00 to FF hexa byte)");
    // On this system class DSCP is not offered for ICMP.
    EXPECT_FALSE(On(*s, C::Dscp));
    EXPECT_EQ(s->Control(C::DscpGroup).text, "DSCP (With IPv4 only)");

    // For UDP this toggle greys the delay fields. Here the field is the time to wait for a reply,
    // not a gap between packets, so the rate leaves it alone.
    s->TogglePacketRate();
    EXPECT_TRUE(On(*s, C::PacketRate));
    EXPECT_TRUE(On(*s, C::DelayFixed)); // ICMP keeps its reply timeout
}

// SCTP and ICMP are first set on receivers, where the controls checked stay on. SCTP on a sender
// then turns off both TTL and DSCP, which shows that the side decides.
TEST_F(UnitaryStateTest, SenderOnlyRulesLookAtTheSenderSide) {
    Receiver(1).protocol = kProtocolSctp;
    auto receiver = Open(1, false);
    EXPECT_TRUE(On(*receiver, C::Ttl));
    EXPECT_TRUE(On(*receiver, C::TtlGroup));
    EXPECT_TRUE(On(*receiver, C::Dscp));
    EXPECT_EQ(receiver->Control(C::SizeGroup).text, "SCTP Data Size (1 to 65535 bytes)");
    EXPECT_EQ(receiver->Control(C::DscpGroup).text, "DSCP (1 hexa byte)");

    Receiver(2).protocol = kProtocolIcmp;
    auto icmpReceiver = Open(2, false);
    EXPECT_TRUE(On(*icmpReceiver, C::SourceLaw)); // no ICMP variant on the receiver side

    Sender(1).protocol = kProtocolSctp;
    auto sender = Open(1, true);
    EXPECT_FALSE(On(*sender, C::Ttl));
    EXPECT_FALSE(On(*sender, C::TtlGroup));
    EXPECT_FALSE(On(*sender, C::TtlLabel));
    EXPECT_FALSE(On(*sender, C::Dscp));
    EXPECT_FALSE(On(*sender, C::DscpLabel));

    // DSCP depends on the protocol and the system class together, TTL on the protocol here. With
    // osClass 5 the same SCTP record gets DSCP back while TTL stays off.
    UnitaryEnvironment older;
    older.osClass = 5; // before the class that refuses DSCP for SCTP
    auto olderSender = Open(1, true, older);
    EXPECT_TRUE(On(*olderSender, C::Dscp));
    EXPECT_FALSE(On(*olderSender, C::Ttl));
}

TEST_F(UnitaryStateTest, Ipv6DestinationTurnsDscpOffAndNamesTheHopLimit) {
    Sender(0).protocol = kProtocolUdp;
    Sender(0).ipv6Destination = 1;
    auto s = Open(0, true);
    EXPECT_FALSE(On(*s, C::Dscp));
    EXPECT_FALSE(On(*s, C::DscpGroup));
    EXPECT_EQ(s->Control(C::DscpGroup).text, "DSCP (With IPv4 only)");
    EXPECT_EQ(s->Control(C::TtlGroup).text, "Hop Limit");
    EXPECT_TRUE(On(*s, C::Ttl));

    // Another connection is used because the record of connection 0 now has an IPv6 destination;
    // connection 3 keeps the default one.
    Sender(3).protocol = kProtocolUdp;
    auto v4 = Open(3, true);
    EXPECT_TRUE(On(*v4, C::Dscp)); // marking needs no rights here
    EXPECT_EQ(v4->Control(C::TtlGroup).text, "Time To Live (TTL)");
}

TEST_F(UnitaryStateTest, BinaryUnitsTitleTheBitRateGroup) {
    UnitaryEnvironment binary;
    binary.binaryUnits = true;
    EXPECT_EQ(Open(0, true, binary)->Control(C::BitRateGroup).text, "Mean Throughput (8 to 999,999 Kib/s)");
    EXPECT_EQ(Open(0, true)->Control(C::BitRateGroup).text, "Mean Throughput (8 to 999,999 kb/s)");
}

// Content, DSCP and TTL are shown in hexadecimal, the sizes, delays and counts in decimal. So a
// stored TTL of 64 reads 40, while a packet count of 1234 reads 1234. A loop count of 0 opens as
// 1.
TEST_F(UnitaryStateTest, OpeningFillsTheFieldsFromTheRecord) {
    TrafficGeneratorParameters& g = Sender(5).generator;
    // One bit more than the field can show. Opening keeps the low eight bits, 0x1A5 to 0xA5, in
    // the working copy as well as in the text.
    g.contentFixed = 0x1A5;
    g.sizeRandomMax = 999;
    g.delayRampStep = 25;
    g.dscp = 0x2E;
    g.ttl = 64;
    g.packetCount = 1234;
    g.loopCount = 0;
    CopyText(g.fileName, "/data/file.bin");
    auto s = Open(5, true);
    EXPECT_EQ(s->Control(C::ContentFixed).text, "A5");
    EXPECT_EQ(s->Working().contentFixed, 0xA5);
    EXPECT_EQ(s->Control(C::SizeRandomMax).text, "999");
    EXPECT_EQ(s->Control(C::DelayRampStep).text, "25");
    EXPECT_EQ(s->Control(C::Dscp).text, "2E");
    EXPECT_EQ(s->Control(C::Ttl).text, "40");
    EXPECT_EQ(s->Control(C::PacketsNumber).text, "1234");
    EXPECT_EQ(s->Control(C::LoopCounter).text, "1");
    EXPECT_EQ(s->Control(C::FileName).text, "/data/file.bin");
    EXPECT_EQ(s->Control(C::BitRate).text, "50");
    EXPECT_EQ(s->Control(C::PacketRate).text, "10");
    EXPECT_TRUE(s->OkEnabled());
    EXPECT_EQ(s->WindowTitle(),
              "Ondara V2 Vareveze - Traffic Generator Parameters for the Unitary Mode (connection #06)");
}

TEST_F(UnitaryStateTest, TypingDrivesOkAndTheDscpMark) {
    auto s = Open(0, true);
    // DSCP is a six-bit value: 3F, which is 63, is the last one accepted, and 40, which is 64,
    // both marks the field and blocks OK. An empty field does neither.
    s->FieldChanged(C::Dscp, "3F");
    EXPECT_TRUE(s->OkEnabled());
    EXPECT_FALSE(s->DscpMarked());
    s->FieldChanged(C::Dscp, "40");
    EXPECT_FALSE(s->OkEnabled());
    EXPECT_TRUE(s->DscpMarked());
    s->FieldChanged(C::Dscp, "");
    EXPECT_TRUE(s->OkEnabled());
    EXPECT_FALSE(s->DscpMarked());

    s->FieldChanged(C::ContentFixed, "00");
    EXPECT_FALSE(s->OkEnabled());
    s->FieldChanged(C::ContentFixed, "01");
    EXPECT_TRUE(s->OkEnabled());

    // A non-digit packets number turns OK off by itself, whatever the source.
    s->ClickSource(0);
    s->FieldChanged(C::PacketsNumber, "1x");
    EXPECT_FALSE(s->OkEnabled());
    s->FieldChanged(C::PacketsNumber, "10");
    EXPECT_TRUE(s->OkEnabled());

    // Unlike DSCP above, where a bad value blocks OK, the loop counter is corrected at once, in
    // the text and in the working copy.
    s->FieldChanged(C::LoopCounter, "0");
    EXPECT_EQ(s->Control(C::LoopCounter).text, "1");
    EXPECT_EQ(s->Working().loopCount, 1);
}

TEST_F(UnitaryStateTest, LawChoices) {
    LawTable& volumes = m_image->VolumeLaws;
    // An all-zero entry has no name and ends the choices, which leaves three volume laws. The
    // delay table is untouched and still offers its four.
    std::memset(&volumes[3], 0, sizeof volumes[3]); // laws 0-2 named
    // The lower-case title and the stale range make the rewrite visible: choosing the law must
    // build its description afresh from type and parameters.
    CopyText(volumes[2].description, "Pareto law\nRange: stale");
    volumes[2].parameters.type = kLawPareto;
    volumes[2].parameters.p1 = 100;
    volumes[2].parameters.p2 = 2;
    Sender(0).generator.generatorType = 0;
    auto s = Open(0, true);
    ASSERT_EQ(s->VolumeChoices().size(), 3u);
    EXPECT_EQ(s->VolumeChoices()[2].name, "High volume");
    EXPECT_EQ(s->VolumeSelection(), 0);
    EXPECT_EQ(s->Control(C::VolumeLawDescription).text, TextString(volumes[0].description));

    s->ChooseVolumeLaw(2);
    EXPECT_EQ(s->Working().volumeLaw, 2);
    const std::string expected = "Pareto Law\n" + FormatLawRange(volumes[2].parameters, kLawKindVolume, 0);
    EXPECT_EQ(s->Control(C::VolumeLawDescription).text, expected);
    EXPECT_EQ(TextString(volumes[2].description), expected); // written back into the table

    ASSERT_EQ(s->DelayChoices().size(), 4u);
    s->ClickDelayMode(4);
    s->ChooseDelayLaw(3);
    EXPECT_EQ(s->Working().delayLaw, 3);
    EXPECT_TRUE(s->OkEnabled());
}

TEST_F(UnitaryStateTest, AnIndexNamingNoLawIsNeverUsed) {
    // The default table names laws 0 to 3, so -1 lies just below it and 4 just above. With such an
    // index nothing is selected and OK stays off until a real law is chosen. No round presses OK,
    // so the record keeps the stored index.
    for (std::int32_t stored : {-1, 4, 20, 12345}) {
        Sender(0).generator.generatorType = 0;
        Sender(0).generator.volumeLaw = stored;
        auto s = Open(0, true);
        EXPECT_EQ(s->VolumeSelection(), -1) << stored;
        EXPECT_EQ(s->Control(C::VolumeLawDescription).text, "") << stored;
        EXPECT_FALSE(s->OkEnabled()) << stored;
        s->ChooseVolumeLaw(1);
        EXPECT_TRUE(s->OkEnabled()) << stored;
    }
    Sender(1).generator.delayMode = 4;
    Sender(1).generator.delayLaw = -1;
    auto s = Open(1, true);
    EXPECT_EQ(s->DelaySelection(), -1);
    EXPECT_FALSE(s->OkEnabled());
    s->ChooseDelayLaw(2);
    EXPECT_TRUE(s->OkEnabled());
}

TEST_F(UnitaryStateTest, BackFromTheLawEditor) {
    Sender(0).generator.generatorType = 0;
    Sender(0).generator.volumeLaw = 1;
    auto s = Open(0, true);
    // The editor saved a fifth law and chose it.
    LawDefinition& added = m_image->VolumeLaws[4];
    CopyText(added.name, "Added");
    CopyText(added.description, "Gauss Law\nRange: x");
    added.parameters.type = kLawGauss;
    added.parameters.p1 = 1000;
    added.parameters.p2 = 10;
    // The first argument tells whether the editor was accepted, the second which law was chosen.
    // The state opened with four laws, so it must read the table again to select index 4.
    s->VolumeLawEditorClosed(true, 4);
    ASSERT_EQ(s->VolumeChoices().size(), 5u);
    EXPECT_EQ(s->VolumeSelection(), 4);
    EXPECT_EQ(s->Control(C::VolumeLawDescription).text,
              "Gauss Law\n" + FormatLawRange(added.parameters, kLawKindVolume, 0));

    // Cancelled: the choice stays, the combo and the description are made again.
    CopyText(m_image->VolumeLaws[4].description, "Gauss law\nstale");
    // The index 2 that comes with a cancel is ignored and law 4 stays selected. The stale text put
    // into the table above shows that the description is still rewritten.
    s->VolumeLawEditorClosed(false, 2);
    EXPECT_EQ(s->VolumeSelection(), 4);
    EXPECT_EQ(TextString(m_image->VolumeLaws[4].description),
              "Gauss Law\n" + FormatLawRange(added.parameters, kLawKindVolume, 0));

    s->DelayLawEditorClosed(true, 2);
    EXPECT_EQ(s->Working().delayLaw, 2);
}

TEST_F(UnitaryStateTest, OkWritesOnlyTheEditedBlock) {
    for (bool sender : {true, false}) {
        // Filled again so that the receiver round starts from defaults. The copy is taken before
        // the dialog opens, so a stray write made by opening would be caught as well.
        FillDefaultContext(*m_image, 0);
        auto before = std::make_unique<ContextImage>(*m_image);
        auto s = Open(2, sender);
        s->FieldChanged(C::SizeFixed, "512");
        s->ClickDelayMode(2);
        // The TTL text is hexadecimal, so 20 is stored as 0x20, which is 32.
        s->FieldChanged(C::Ttl, "20");
        const UnitaryState::OkResult result = s->PressOk("50");
        ASSERT_TRUE(result.accepted);
        EXPECT_TRUE(result.messages.empty());
        const CnxParameters& edited = sender ? m_image->SenderCnx[2] : m_image->ReceiverCnx[2];
        EXPECT_EQ(edited.generator.sizeFixed, 512);
        EXPECT_EQ(edited.generator.delayMode, 2);
        EXPECT_EQ(edited.generator.ttl, 0x20);
        // Every byte outside the edited block is as it was.
        const auto* a = reinterpret_cast<const unsigned char*>(before.get());
        const auto* b = reinterpret_cast<const unsigned char*>(m_image.get());
        // Byte offset of the edited block in the image. The loop skips just that block, so a write
        // to the other side, another connection or a law table fails with its byte number.
        const std::size_t blockStart =
            static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&edited.generator) - b);
        for (std::size_t i = 0; i < sizeof(ContextImage); ++i) {
            if (i >= blockStart && i < blockStart + sizeof(TrafficGeneratorParameters)) {
                continue;
            }
            ASSERT_EQ(a[i], b[i]) << "byte " << i << (sender ? " (sender)" : " (receiver)");
        }
    }
}

TEST_F(UnitaryStateTest, OkRefusalsKeepTheRecord) {
    test::TempDir dir;
    // Compared byte by byte after each refusal: edits live in the working copy, and a refused OK
    // must store none of them.
    const CnxParameters before = Sender(0);
    auto s = Open(0, true);
    s->ClickSource(2);
    s->FieldChanged(C::FileName, dir.file("missing.bin"));
    ASSERT_TRUE(s->OkEnabled());
    UnitaryState::OkResult result = s->PressOk("50");
    EXPECT_FALSE(result.accepted);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].text, "The file '" + dir.file("missing.bin") + "' does not exist.");
    EXPECT_EQ(std::memcmp(&before, &Sender(0), sizeof before), 0);

    // A path longer than the record holds is refused, never stored cut.
    const std::string longPath = "/" + std::string(300, 'p');
    s->FieldChanged(C::FileName, longPath);
    // The path has 301 characters, so the working field holds only the start of it, up to its
    // capacity. Storing that would name a different file, hence the refusal.
    EXPECT_EQ(TextOf(s->Working().fileName).size(), kFileToSendCapacity);
    result = s->PressOk("50");
    EXPECT_FALSE(result.accepted);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_NE(result.messages[0].text.find("too long"), std::string::npos);
    EXPECT_EQ(std::memcmp(&before, &Sender(0), sizeof before), 0);

    const std::string good = dir.file("good.bin");
    test::WriteFile(good, "data");
    s->FieldChanged(C::FileName, good);
    result = s->PressOk("50");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(TextString(Sender(0).generator.fileName), good);
    EXPECT_EQ(Sender(0).generator.generatorType, 2);
}

TEST_F(UnitaryStateTest, OkRaisesALowBitRateAndGoesOn) {
    auto s = Open(0, true);
    s->ToggleBitRate();
    // A message is not always a refusal. The typed 5 is below the minimum of 8, so it is reported,
    // raised to 8 and still accepted; callers must go by accepted, not by whether messages is
    // empty.
    const UnitaryState::OkResult result = s->PressOk("5");
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].text, "The mean throughput should be bigger than 7 KB/s.");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(Sender(0).generator.bitRate, 8);
    EXPECT_EQ(Sender(0).generator.useBitRate, 1);
}

TEST_F(UnitaryStateTest, BrowseCancelledStoresNothing) {
    auto s = Open(0, true);
    s->ClickSource(2);
    // An empty optional means the browse was cancelled. A path, in contrast, goes into both the
    // working copy and the field.
    s->Browsed(std::nullopt);
    EXPECT_EQ(TextString(s->Working().fileName), "");
    EXPECT_EQ(s->Control(C::FileName).text, "");
    s->Browsed(std::string("/srv/data.bin"));
    EXPECT_EQ(TextString(s->Working().fileName), "/srv/data.bin");
    EXPECT_EQ(s->Control(C::FileName).text, "/srv/data.bin");
    EXPECT_TRUE(s->OkEnabled());
}

} // namespace
} // namespace ondara
