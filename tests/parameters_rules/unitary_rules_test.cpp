// The unitary dialog's rules on the generator block alone: parsing, leaving a field, the OK rule,
// the file checks and the law descriptions.

#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/core/formatting.h"
#include "main_program/parameters/unitary_laws.h"
#include "main_program/parameters/unitary_rules.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace ondara {
namespace {

using C = UnitaryControl;

// Holds the two things the rules work on: an image that supplies the law tables, and a generator
// block set to its defaults. The rules take the block as a plain argument, so tests write its
// fields directly and need no dialog.
class UnitaryRules : public ::testing::Test {
protected:
    UnitaryRules() : m_image(std::make_unique<ContextImage>()) {
        FillDefaultContext(*m_image, 0);
        g = DefaultGeneratorParameters();
    }

    // Judges the current g against the image's own law tables. The protocol is a parameter because
    // the size ceiling depends on it; UDP is the default.
    bool Ok(std::int32_t protocol = kProtocolUdp) const {
        return EvaluateUnitaryOk(g, protocol, m_image->VolumeLaws, m_image->InterPacketDelayLaws).ok;
    }

    std::unique_ptr<ContextImage> m_image;
    TrafficGeneratorParameters g{};
};

// Each case starts from the default block, which passes, and changes just the fields it is about.
// A refusal therefore comes from those fields and not from something else in the block.
TEST_F(UnitaryRules, OkRuleCases) {
    struct Case {
        const char* name;
        // Setups that touch several fields join the assignments with the comma operator, so each
        // stays a single statement.
        std::function<void(TrafficGeneratorParameters&)> setup;
        std::int32_t protocol;
        bool ok;
    };
    // Many cases sit on either side of a limit: 14 and 15 bytes with the RTT header, DSCP 3F and
    // 40. Over UDP the ceiling is 65507, which is 65535 less 20 bytes of IPv4 header and 8 of UDP
    // header. Other cases prove that a bad value is ignored when its group is not in use: with a
    // kb/s limit, adjustDelay 0 skips the size test and adjustDelay 1 skips the delay test.
    // Unknown modes match no test and so pass.
    const Case cases[] = {
        {"defaults", [](auto&) {}, kProtocolUdp, true},
        {"RTT header, size 14", [](auto& p) { p.rttHeader = 1, p.sizeFixed = 14; }, kProtocolUdp, false},
        {"RTT header, size 15", [](auto& p) { p.rttHeader = 1, p.sizeFixed = 15; }, kProtocolUdp, true},
        {"no RTT header, size 1", [](auto& p) { p.sizeFixed = 1; }, kProtocolUdp, true},
        {"size 0", [](auto& p) { p.sizeFixed = 0; }, kProtocolUdp, false},
        {"65,535 over TCP", [](auto& p) { p.sizeFixed = 65535; }, kProtocolTcp, true},
        {"65,535 over UDP", [](auto& p) { p.sizeFixed = 65535; }, kProtocolUdp, false},
        {"65,535 over ICMP", [](auto& p) { p.sizeFixed = 65535; }, kProtocolIcmp, false},
        {"65,535 over SCTP", [](auto& p) { p.sizeFixed = 65535; }, kProtocolSctp, false},
        {"65,507 over UDP", [](auto& p) { p.sizeFixed = 65507; }, kProtocolUdp, true},
        {"random sizes equal", [](auto& p) { p.sizeMode = 1, p.sizeRandomMin = p.sizeRandomMax = 100; },
         kProtocolUdp, false},
        {"alternated sizes equal", [](auto& p) { p.sizeMode = 2, p.sizeAlternate1 = p.sizeAlternate2 = 100; },
         kProtocolUdp, false},
        {"size ramp step 0", [](auto& p) { p.sizeMode = 3, p.sizeRampStep = 0; }, kProtocolUdp, false},
        {"size ramp step above max", [](auto& p) { p.sizeMode = 3, p.sizeRampStep = 2000; }, kProtocolUdp,
         false},
        {"size ramp max above ceiling", [](auto& p) { p.sizeMode = 3, p.sizeRampMax = 65508; }, kProtocolUdp,
         false},
        {"size not tested with the data size adjusted",
         [](auto& p) { p.useBitRate = 1, p.adjustDelay = 0, p.sizeFixed = 0; }, kProtocolUdp, true},
        {"size tested with the delay adjusted",
         [](auto& p) { p.useBitRate = 1, p.adjustDelay = 1, p.sizeFixed = 0; }, kProtocolUdp, false},
        {"fixed content 00", [](auto& p) { p.contentFixed = 0; }, kProtocolUdp, false},
        {"random content min not below max",
         [](auto& p) { p.contentMode = 1, p.contentRandomMin = 0x50, p.contentRandomMax = 0x50; },
         kProtocolUdp, false},
        {"alternated content equal",
         [](auto& p) { p.contentMode = 2, p.contentAlternate2 = p.contentAlternate1; }, kProtocolUdp, false},
        {"content ramp with step 0", [](auto& p) { p.contentMode = 3, p.contentRampStep = 0; }, kProtocolUdp,
         true},
        {"content ramp step above max", [](auto& p) { p.contentMode = 3, p.contentRampStep = 0x40; },
         kProtocolUdp, false},
        {"content not tested for a law source", [](auto& p) { p.generatorType = 0, p.contentFixed = 0; },
         kProtocolUdp, true},
        {"emptied packets number", [](auto& p) { p.packetCount = -1; }, kProtocolUdp, false},
        {"DSCP 3F", [](auto& p) { p.dscp = 0x3F; }, kProtocolUdp, true},
        {"DSCP 40", [](auto& p) { p.dscp = 0x40; }, kProtocolUdp, false},
        {"emptied DSCP", [](auto& p) { p.dscp = -1; }, kProtocolUdp, true},
        {"kb/s limit 7", [](auto& p) { p.useBitRate = 1, p.bitRate = 7; }, kProtocolUdp, false},
        {"kb/s limit 7, unused", [](auto& p) { p.bitRate = 7; }, kProtocolUdp, true},
        {"emptied delay", [](auto& p) { p.delayFixed = -1; }, kProtocolUdp, false},
        {"delay not tested with the delay adjusted",
         [](auto& p) { p.useBitRate = 1, p.adjustDelay = 1, p.delayFixed = -1; }, kProtocolUdp, true},
        {"delay not tested with a packets/s limit", [](auto& p) { p.usePacketRate = 1, p.delayFixed = -1; },
         kProtocolUdp, true},
        {"random delays min not below max",
         [](auto& p) { p.delayMode = 1, p.delayRandomMin = 50, p.delayRandomMax = 50; }, kProtocolUdp, false},
        {"alternated delays equal", [](auto& p) { p.delayMode = 2, p.delayAlternate2 = p.delayAlternate1; },
         kProtocolUdp, false},
        {"delay ramp step 0", [](auto& p) { p.delayMode = 3, p.delayRampStep = 0; }, kProtocolUdp, false},
        {"delay law used", [](auto& p) { p.delayMode = 4, p.delayLaw = 3; }, kProtocolUdp, true},
        {"delay law free", [](auto& p) { p.delayMode = 4, p.delayLaw = 4; }, kProtocolUdp, false},
        {"delay law -1", [](auto& p) { p.delayMode = 4, p.delayLaw = -1; }, kProtocolUdp, false},
        {"delay law 20", [](auto& p) { p.delayMode = 4, p.delayLaw = 20; }, kProtocolUdp, false},
        {"volume law used", [](auto& p) { p.generatorType = 0, p.volumeLaw = 2; }, kProtocolUdp, true},
        {"volume law -1", [](auto& p) { p.generatorType = 0, p.volumeLaw = -1; }, kProtocolUdp, false},
        {"volume law free", [](auto& p) { p.generatorType = 0, p.volumeLaw = 7; }, kProtocolUdp, false},
        {"volume law 1000", [](auto& p) { p.generatorType = 0, p.volumeLaw = 1000; }, kProtocolUdp, false},
        {"file without a name", [](auto& p) { p.generatorType = 2; }, kProtocolUdp, false},
        {"file with a name", [](auto& p) { p.generatorType = 2, CopyText(p.fileName, "/tmp/x"); },
         kProtocolUdp, true},
        {"file with loop counter 0",
         [](auto& p) { p.generatorType = 2, CopyText(p.fileName, "/tmp/x"), p.loopCount = 0; }, kProtocolUdp,
         false},
        {"unknown source and modes", [](auto& p) { p.generatorType = 9, p.sizeMode = 9, p.delayMode = 9; },
         kProtocolUdp, true},
    };
    for (const Case& c : cases) {
        // The reset is needed because a setup writes few fields. Without it, a sizeMode of 3 from
        // one case would still be there in the next and change which tests run.
        g = DefaultGeneratorParameters();
        c.setup(g);
        // The case name is printed on failure, and EXPECT lets the remaining cases run.
        EXPECT_EQ(Ok(c.protocol), c.ok) << c.name;
    }
}

// The mark has three states: invalid, valid, and not judged. The last is an empty optional, which
// tells the caller to leave the field's present mark alone.
TEST_F(UnitaryRules, DscpMarkOnlyOnceTheDscpTestIsReached) {
    g.dscp = 0x40;
    UnitaryOkVerdict verdict =
        EvaluateUnitaryOk(g, kProtocolUdp, m_image->VolumeLaws, m_image->InterPacketDelayLaws);
    // The optional must be known to hold a value before it is dereferenced on the next line.
    ASSERT_TRUE(verdict.dscpInvalid.has_value());
    EXPECT_TRUE(*verdict.dscpInvalid);
    // 3F is 63, the largest value that fits the six bits of a DSCP; 40 is the first that does not.
    g.dscp = 0x3F;
    verdict = EvaluateUnitaryOk(g, kProtocolUdp, m_image->VolumeLaws, m_image->InterPacketDelayLaws);
    EXPECT_FALSE(*verdict.dscpInvalid);
    // An earlier failure leaves the mark as it was.
    g.packetCount = -1;
    g.dscp = 0x40;
    // The packets number of -1 fails before the DSCP test is reached, so the 40 goes unjudged
    // although it is invalid.
    verdict = EvaluateUnitaryOk(g, kProtocolUdp, m_image->VolumeLaws, m_image->InterPacketDelayLaws);
    EXPECT_FALSE(verdict.ok);
    EXPECT_FALSE(verdict.dscpInvalid.has_value());
}

// Covers what typing does to the block. Parsing stores a value even for bad text, usually -1,
// which the OK rule can then refuse; the loop counter and idle time fall back to 1 and 0 instead.
TEST_F(UnitaryRules, ParsingTable) {
    struct Case {
        C field;
        const char* text;
        // A pointer to member lets one loop check a different field of the block for each case.
        std::int32_t TrafficGeneratorParameters::*value;
        std::int32_t expected;
        // Set for a packets number or delay with a letter in it, but not for an emptied field,
        // where the stored -1 is left to the OK rule.
        bool disablesOk;
        const char* rewrite; // nullptr: none
    };
    using P = TrafficGeneratorParameters;
    // Content, DSCP and TTL are read as hexadecimal, so "40" gives 64 and "FF" gives 255, while
    // sizes, counts and delays are decimal. A rewrite appears only when the text shown differs
    // from the value kept: idle time "00" becomes "0", but "0" is left as typed. The bit rate case
    // expects the default 50, since typing "5" does not store anything.
    const Case cases[] = {
        {C::ContentFixed, "3f", &P::contentFixed, 0x3F, false, nullptr},
        {C::ContentFixed, "A", &P::contentFixed, 0x0A, false, nullptr},
        {C::ContentFixed, "", &P::contentFixed, -1, false, nullptr},
        {C::ContentRampStep, "g1", &P::contentRampStep, -1, false, nullptr},
        {C::Dscp, "40", &P::dscp, 0x40, false, nullptr},
        {C::Ttl, "FF", &P::ttl, 255, false, nullptr},
        {C::PacketsNumber, "", &P::packetCount, -1, false, nullptr},
        {C::PacketsNumber, "12a", &P::packetCount, -1, true, nullptr},
        {C::PacketsNumber, "99999999", &P::packetCount, 99999999, false, nullptr},
        {C::SizeFixed, "", &P::sizeFixed, -1, false, nullptr},
        {C::SizeFixed, "1460", &P::sizeFixed, 1460, false, nullptr},
        {C::SizeRampStep, "-5", &P::sizeRampStep, -1, false, nullptr},
        {C::DelayRandomMax, "", &P::delayRandomMax, -1, false, nullptr},
        {C::DelayRandomMax, "9999", &P::delayRandomMax, 9999, false, nullptr},
        {C::DelayAlternated1, "1a", &P::delayAlternate1, -1, true, nullptr},
        {C::LoopCounter, "", &P::loopCount, 1, false, nullptr},
        {C::LoopCounter, "0", &P::loopCount, 1, false, "1"},
        {C::LoopCounter, "42", &P::loopCount, 42, false, nullptr},
        {C::IdleTime, "", &P::loopPause, 0, false, nullptr},
        {C::IdleTime, "0", &P::loopPause, 0, false, nullptr},
        {C::IdleTime, "00", &P::loopPause, 0, false, "0"},
        {C::IdleTime, "7", &P::loopPause, 7, false, nullptr},
        {C::BitRate, "5", &P::bitRate, 50, false, nullptr}, // read on leaving only
    };
    for (const Case& c : cases) {
        g = DefaultGeneratorParameters();
        // The value goes straight into g; the returned object carries only what is left for the
        // field and the OK button. Resetting g first shows that the expected value came from this
        // parse or from the defaults.
        const UnitaryParse parse = ParseUnitaryField(c.field, c.text, g);
        const std::string label = std::string(ObjectNameOf(c.field)) + " \"" + c.text + "\"";
        EXPECT_EQ(g.*c.value, c.expected) << label;
        EXPECT_EQ(parse.disablesOk, c.disablesOk) << label;
        // The "(none)" text stands in for a missing rewrite on both sides, because a null pointer
        // cannot be compared as a string.
        EXPECT_EQ(parse.rewrite.value_or("(none)"), c.rewrite != nullptr ? c.rewrite : "(none)") << label;
    }
}

// Leaving a field is a second pass after typing: it can correct the value in g, replace the text,
// ask for a message and send the focus back. The last argument tells it that the dialog is being
// cancelled. The steps share one g, so their order matters.
TEST_F(UnitaryRules, LeavingFields) {
    // An emptied content field reads 00 once the field has padded it.
    UnitaryLeave leave = LeaveUnitaryField(C::ContentRandomMin, "", g, false);
    // Typing would have stored -1 for the empty text. Leaving turns it into a real 0, and the OK
    // rule has to run again because the value has changed.
    EXPECT_EQ(g.contentRandomMin, 0);
    EXPECT_EQ(leave.rewrite.value_or(""), "00");
    EXPECT_TRUE(leave.runsOkRule);
    g.contentFixed = 0x1AB; // only the low byte shows
    EXPECT_EQ(LeaveUnitaryField(C::ContentFixed, "1AB", g, false).rewrite.value_or(""), "AB");

    // A kb/s limit under the minimum is raised with its message, only while the limit is on.
    g.useBitRate = 0;
    leave = LeaveUnitaryField(C::BitRate, "5", g, false);
    EXPECT_FALSE(leave.message);
    // With the limit off, the 5 is dropped without a message and the default 50 stays.
    EXPECT_EQ(g.bitRate, 50);
    // The same text now counts: 5 is below 8, so g gets 8, the field shows "8", and the user is
    // put back in it with the text selected.
    g.useBitRate = 1;
    leave = LeaveUnitaryField(C::BitRate, "5", g, false);
    ASSERT_TRUE(leave.message);
    EXPECT_EQ(leave.message->text, "The mean throughput should be bigger than 7 KB/s.");
    EXPECT_EQ(leave.message->title, "Ondara V2 Vareveze");
    EXPECT_EQ(leave.message->icon, PromptIcon::Error);
    EXPECT_EQ(g.bitRate, 8);
    EXPECT_EQ(leave.rewrite.value_or(""), "8");
    EXPECT_TRUE(leave.selectAll && leave.refocus);
    // A valid rate is stored here, on leaving, because the parse while typing does not read this
    // field.
    leave = LeaveUnitaryField(C::BitRate, "125", g, false);
    EXPECT_FALSE(leave.message);
    EXPECT_EQ(g.bitRate, 125);

    // An empty packet rate is handled like one below the minimum: it is raised to 1 and the user
    // is told.
    g.usePacketRate = 1;
    leave = LeaveUnitaryField(C::PacketRate, "", g, false);
    ASSERT_TRUE(leave.message);
    EXPECT_EQ(leave.message->text, "The mean throughput shall be at least equal to 1 Pkt/s.");
    EXPECT_EQ(g.packetRate, 1);
    EXPECT_EQ(leave.rewrite.value_or(""), "1");

    // Digit messages, silent while the dialog is being cancelled.
    leave = LeaveUnitaryField(C::DelayRampStep, "1x", g, false);
    ASSERT_TRUE(leave.message);
    EXPECT_EQ(leave.message->text,
              "Inter packet delay is incorrect. You should enter digits only. Please, correct or cancel.");
    EXPECT_TRUE(leave.refocus);
    EXPECT_TRUE(leave.runsOkRule);
    // The same bad text gives no message with the cancelling flag set; otherwise moving the focus
    // to Cancel would raise an error about a value that is being thrown away.
    EXPECT_FALSE(LeaveUnitaryField(C::DelayRampStep, "1x", g, true).message);
    leave = LeaveUnitaryField(C::PacketsNumber, "1x", g, false);
    ASSERT_TRUE(leave.message);
    EXPECT_EQ(leave.message->text,
              "Packets number is incorrect. You should enter digits only. Please, correct or cancel.");
    EXPECT_FALSE(LeaveUnitaryField(C::PacketsNumber, "1x", g, true).message);
    // An emptied packets number is not a digit error. It raises no message and is left to the OK
    // rule, which refuses the stored -1.
    EXPECT_FALSE(LeaveUnitaryField(C::PacketsNumber, "", g, false).message);
}

// The checks return an optional message: empty means the file may be sent, otherwise it holds the
// text and icon to show.
TEST_F(UnitaryRules, FileChecksAtOk) {
    test::TempDir dir;
    const std::string good = dir.file("data.bin");
    test::WriteFile(good, "payload");
    const std::string empty = dir.file("empty.bin");
    test::WriteFile(empty, "");
    const std::string fifo = dir.file("fifo");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A check that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_FALSE(CheckFileToSend(good));
    const auto missing = CheckFileToSend(dir.file("none.bin"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, "The file '" + dir.file("none.bin") + "' does not exist.");
    EXPECT_EQ(missing->icon, PromptIcon::Warning);
    const auto emptied = CheckFileToSend(empty);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(emptied->text, "The file '" + empty + "' is empty. Select another file.");
    // Neither a FIFO (the check must not block on it) nor a folder is a file to send.
    EXPECT_TRUE(CheckFileToSend(fifo));
    EXPECT_TRUE(CheckFileToSend(dir.path()));

    // The longest name accepted is 259 characters; one more is refused with a message instead of
    // being cut to a different path.
    EXPECT_FALSE(CheckFileNameFits(std::string(259, 'a')));
    const auto tooLong = CheckFileNameFits(std::string(260, 'a'));
    ASSERT_TRUE(tooLong);
    EXPECT_NE(tooLong->text.find("too long"), std::string::npos);
}

TEST_F(UnitaryRules, Titles) {
    // The flag raises the lower bound from 1 to 15, the same minimum the OK rule applies when the
    // RTT header is on.
    EXPECT_EQ(SizeGroupTitle(kProtocolUdp, false), "UDP Data Size (1 to 65507 bytes)");
    EXPECT_EQ(SizeGroupTitle(kProtocolTcp, true), "TCP Data Size (15 to 65535 bytes)");
    EXPECT_EQ(SizeGroupTitle(kProtocolSctp, false), "SCTP Data Size (1 to 65535 bytes)");
    EXPECT_EQ(SizeGroupTitle(kProtocolIcmp, true), "SCTP Data Size (15 to 65535 bytes)");
    EXPECT_EQ(BitRateGroupTitle(false), "Mean Throughput (8 to 999,999 kb/s)");
    // The flag changes the unit only; the limits 8 and 999,999 stay the same.
    EXPECT_EQ(BitRateGroupTitle(true), "Mean Throughput (8 to 999,999 Kib/s)");
    // Connections are numbered from 0 in the code and from 1, with two digits, on screen: 2 gives
    // #03 and 15 gives #16.
    EXPECT_EQ(UnitaryWindowTitle(2, true),
              "Ondara V2 Vareveze - Traffic Generator Parameters for the Unitary Mode (connection #03)");
    EXPECT_EQ(UnitaryWindowTitle(15, false),
              "Ondara V2 Vareveze - Traffic Generator Parameters for the Generator Mode (connection #16)");
    EXPECT_EQ(BrowseDialogTitle(0), "Ondara V2 Vareveze - File to send for connexion #01");
}

// Rebuilding keeps the first line of the old description, with "law" capitalised, and replaces
// what follows with a range formatted from the parameters. A stale range such as "old" therefore
// never survives.
TEST_F(UnitaryRules, LawDescriptions) {
    LawParameters uniform{};
    uniform.type = kLawUniform;
    uniform.p1 = 20;
    uniform.p2 = 50;
    EXPECT_EQ(RebuiltLawDescription("Uniform law\nRange: old", uniform, kLawKindStartTime, 0),
              "Uniform Law\nRange: 20 ms to 50 ms");
    EXPECT_EQ(RebuiltLawDescription("no line break", uniform, kLawKindDelay, 0), "Range: 20 ms to 50 ms");
    // Every occurrence of "law" is capitalised, even inside a longer word.
    EXPECT_EQ(RebuiltLawDescription("lawlaw\nx", uniform, kLawKindDelay, 0), "LawLaw\nRange: 20 ms to 50 ms");

    // A long first line is cut at the field's end; the parameters behind it stay.
    LawDefinition law{};
    CopyText(law.name, "Long");
    std::memset(law.description, 'x', sizeof law.description); // no terminator at all
    // The kept line is 70 characters, the break adds 1 and the new range 21, which makes 92. Only
    // 79 fit before the terminator, so the range is cut after "Range: 2".
    law.description[70] = '\n';
    law.parameters = uniform;
    RebuildLawDescription(law, kLawKindStartTime, 0);
    EXPECT_EQ(law.description[79], '\0');
    EXPECT_EQ(TextOf(law.description).size(), 79u);
    // An unbounded write would run past the description into these values, so they are compared
    // one by one.
    EXPECT_EQ(law.parameters.type, kLawUniform);
    EXPECT_EQ(law.parameters.p1, 20);
    EXPECT_EQ(law.parameters.p2, 50);
}

// Items carry their index in the law table, which equals their position in the list only while no
// slot before them is free. Code that stores a choice must use the index, not the position.
TEST_F(UnitaryRules, LawListsFollowTheNamesNotThePositions) {
    LawTable& laws = m_image->VolumeLaws;
    const std::vector<LawChoice> choices = ListUsedLaws(laws, kLawKindVolume, 0);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[3].name, "Variable");
    EXPECT_EQ(choices[3].index, 3);
    EXPECT_EQ(TextString(laws[0].description),
              "Uniform Law\n" + FormatLawRange(laws[0].parameters, kLawKindVolume, 0));

    // A hand-made file with a gap: the items keep their table indexes.
    std::memset(&laws[1], 0, sizeof laws[1]);
    // With slot 1 wiped, slots 0, 2 and 3 remain, so the second item carries index 2.
    const std::vector<LawChoice> gap = ListUsedLaws(laws, kLawKindVolume, 0);
    ASSERT_EQ(gap.size(), 3u);
    EXPECT_EQ(gap[1].index, 2);
    // Goes the other way, from table index to list position: index 2 is found at position 1, and
    // the wiped index 1 gives -1, meaning no selection.
    EXPECT_EQ(ChoicePosition(gap, 2), 1);
    EXPECT_EQ(ChoicePosition(gap, 1), -1);
    EXPECT_FALSE(NamesUsedLaw(laws, 1));
    // Indexes outside the table, below zero or exactly kLawCount, must be refused before the table
    // is read, since a stored context can hold such values.
    EXPECT_FALSE(NamesUsedLaw(laws, -1));
    EXPECT_FALSE(NamesUsedLaw(laws, kLawCount));
    // A free slot and an index past the end both give an empty text, so a caller can show the
    // result without checking the index first.
    EXPECT_EQ(ChosenLawDescription(laws, 1), "");
    EXPECT_EQ(ChosenLawDescription(laws, 99), "");
}

} // namespace
} // namespace ondara
