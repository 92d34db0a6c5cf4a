/*
 * Exercises the offer to lower a connection's packet size for IPv6, down to a ceiling of 1440.
 * Each test builds a zeroed record with Sender, puts a RecordingPrompt in place to script the
 * answers, calls AdjustPacketSizeForIPv6 and then reads both the questions asked and the size left
 * in the record. The prompt is not passed to the call: it answers for as long as it exists, which
 * is why many tests give it a block of its own. The IPv6SizeAnswers object carries the "all"
 * answers from row to row until ClearIPv6PacketSizeAnswers is called.
 */
#include "main_program/core/ipv6_packet_size.h"

#include "main_program/resources/strings.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ondara {
namespace {

using test::RecordingPrompt;
using Otherwise = RecordingPrompt::Otherwise;

// Puts a, and for mode 2 also b, into the size field that belongs to the mode, and leaves the
// other size fields at zero. Mode 3 goes through the default branch.
std::unique_ptr<CnxParameters> Sender(std::int32_t sizeMode, std::int32_t a, std::int32_t b = 0) {
    auto r = std::make_unique<CnxParameters>();
    std::memset(r.get(), 0, sizeof(CnxParameters));
    // Must not be 0: with adjustDelay at 0 even a size of 1460 raises no question, as
    // NoQuestionWhenNothingToLower shows.
    r->generator.adjustDelay = 1;
    r->generator.sizeMode = sizeMode;
    switch (sizeMode) {
    case 0:
        r->generator.sizeFixed = a;
        break;
    case 1:
        r->generator.sizeRandomMax = a;
        break;
    case 2:
        r->generator.sizeAlternate1 = a;
        r->generator.sizeAlternate2 = b;
        break;
    default:
        r->generator.sizeRampMax = a;
        break;
    }
    return r;
}

TEST(IPv6PacketSize, SingleRowAsksOnceWithTheConnectionNumber) {
    IPv6SizeAnswers answers;
    auto yes = Sender(0, 1460);
    {
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes});
        AdjustPacketSizeForIPv6(*yes, true, 6, answers);
        ASSERT_EQ(prompt.Requests().size(), 1u);
        // The index passed in counts from 0 and the title from 1 with two digits, so 6 becomes
        // #07.
        EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze - Connection #07");
        EXPECT_EQ(prompt.Requests()[0].text, LoadString(162));
        EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNo);
    }
    EXPECT_EQ(yes->generator.sizeFixed, 1440);

    auto no = Sender(0, 1460);
    {
        // Shares answers with the Yes above. A plain Yes is not remembered, so this row is asked
        // again and keeps 1460.
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::No});
        AdjustPacketSizeForIPv6(*no, true, 0, answers);
    }
    EXPECT_EQ(no->generator.sizeFixed, 1460);
}

TEST(IPv6PacketSize, SizeOfTheModeInForce) {
    IPv6SizeAnswers answers;
    struct Case {
        std::int32_t mode, a, b, wantA, wantB;
    };
    // The result is a ceiling and not a subtraction: 1500 and 9000 both end at 1440. In mode 2 one
    // call lowers one size, the first that is too large: 1500 and 1600 become 1440 and 1600, while
    // 128 and 1600 become 128 and 1440.
    const Case cases[] = {
        {1, 1500, 0, 1440, 0},       {3, 9000, 0, 1440, 0},     {2, 1500, 128, 1440, 128},
        {2, 1500, 1600, 1440, 1600}, {2, 128, 1600, 128, 1440},
    };
    for (const Case& c : cases) {
        for (bool single : {true, false}) {
            ClearIPv6PacketSizeAnswers(answers);
            auto r = Sender(c.mode, c.a, c.b);
            RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes});
            AdjustPacketSizeForIPv6(*r, single, 0, answers);
            EXPECT_EQ(prompt.Requests().size(), 1u);
            const TrafficGeneratorParameters& g = r->generator;
            // Reads back the field Sender filled. Mode 0 has no branch here, so a case for it
            // would need one.
            const std::int32_t gotA = c.mode == 1   ? g.sizeRandomMax
                                      : c.mode == 3 ? g.sizeRampMax
                                                    : g.sizeAlternate1;
            EXPECT_EQ(gotA, c.wantA) << "mode " << c.mode;
            if (c.mode == 2) {
                EXPECT_EQ(g.sizeAlternate2, c.wantB);
            }
        }
    }
}

TEST(IPv6PacketSize, NoQuestionWhenNothingToLower) {
    IPv6SizeAnswers answers;
    // No answers are scripted, since none of the three records may lead to a question, whether
    // asked as a single row or as part of a copy.
    RecordingPrompt prompt(Otherwise::Fail);
    auto small = Sender(0, 1200);
    auto echoer = Sender(0, 1460);
    echoer->isReceiverRecord = 1;
    echoer->receiverMode = kReceiverEchoer;
    auto targetSized = Sender(0, 1460);
    targetSized->generator.adjustDelay = 0;
    for (CnxParameters* r : {small.get(), echoer.get(), targetSized.get()}) {
        AdjustPacketSizeForIPv6(*r, true, 0, answers);
        AdjustPacketSizeForIPv6(*r, false, 0, answers);
    }
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_EQ(echoer->generator.sizeFixed, 1460);

    // A receiver in Generator mode qualifies.
    auto generator = Sender(0, 1460);
    generator->isReceiverRecord = 1;
    generator->receiverMode = kReceiverGenerator;
    // Built while the first prompt still exists; from here on this one answers. The first prompt's
    // requests were checked before.
    RecordingPrompt yes(Otherwise::Fail, {PromptAnswer::Yes});
    AdjustPacketSizeForIPv6(*generator, true, 0, answers);
    EXPECT_EQ(generator->generator.sizeFixed, 1440);
}

TEST(IPv6PacketSize, AllAnswersLastUntilTheNextCopy) {
    IPv6SizeAnswers answers;
    std::vector<std::unique_ptr<CnxParameters>> rows;
    for (int n = 0; n < 16; ++n) {
        rows.push_back(Sender(0, 1460));
    }
    ClearIPv6PacketSizeAnswers(answers);
    {
        // Row 0 takes No and keeps 1460, row 1 takes Yes All, and rows 2 to 15 are lowered without
        // a question: two requests for sixteen rows.
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::No, PromptAnswer::YesAll});
        for (int n = 0; n < 16; ++n) {
            AdjustPacketSizeForIPv6(*rows[static_cast<std::size_t>(n)], false, n, answers);
        }
        ASSERT_EQ(prompt.Requests().size(), 2u);
        EXPECT_EQ(prompt.Requests()[1].title, "Ondara V2 Vareveze - Connection #02");
        EXPECT_EQ(prompt.Requests()[1].buttons, PromptButtons::YesNoYesAllNoAll);
    }
    EXPECT_EQ(rows[0]->generator.sizeFixed, 1460);
    for (int n = 1; n < 16; ++n) {
        EXPECT_EQ(rows[static_cast<std::size_t>(n)]->generator.sizeFixed, 1440);
    }

    // The next copy asks again; No All then holds for the rest of it.
    ClearIPv6PacketSizeAnswers(answers);
    // Rows 1 to 15 stand at 1440 after the first pass and would raise no question, so the sizes
    // are put back first.
    for (auto& r : rows) {
        r->generator.sizeFixed = 1460;
    }
    {
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes, PromptAnswer::NoAll});
        for (int n = 0; n < 16; ++n) {
            AdjustPacketSizeForIPv6(*rows[static_cast<std::size_t>(n)], false, n, answers);
        }
        EXPECT_EQ(prompt.Requests().size(), 2u);
    }
    EXPECT_EQ(rows[0]->generator.sizeFixed, 1440);
    EXPECT_EQ(rows[1]->generator.sizeFixed, 1460);
    EXPECT_EQ(rows[15]->generator.sizeFixed, 1460);

    // The single-row question is not silenced by a remembered No All.
    {
        RecordingPrompt prompt(Otherwise::Fail, {PromptAnswer::Yes});
        AdjustPacketSizeForIPv6(*rows[1], true, 1, answers);
        EXPECT_EQ(prompt.Requests().size(), 1u);
    }
    EXPECT_EQ(rows[1]->generator.sizeFixed, 1440);
}

} // namespace
} // namespace ondara
