/*
 * Checks which captions and enabled states a start and a stop button get in a given traffic
 * situation. State builds the inputs, StartStopCaptions::Update reads them through a callable and
 * drives the buttons, and FakeButtons keeps the last values and counts the calls. CaptionState
 * then tells which rule was applied last. That rule is remembered between updates, so the table
 * tests build a new object for each row, while the tests of repetition and locking reuse one on
 * purpose.
 */
#include "main_program/controls/start_stop_captions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ondara {
namespace {

// Each caption or enable call counts as a change even when the value stays the same, so an
// unchanged count proves that none of the four was made. DisableStartAll has its own counter and
// does not add to changes.
class FakeButtons final : public StartStopButtons {
public:
    void SetStartCaption(const char* text) override { startCaption = text, ++changes; }
    void SetStopCaption(const char* text) override { stopCaption = text, ++changes; }
    void EnableStart(bool enable) override { startEnabled = enable, ++changes; }
    void EnableStop(bool enable) override { stopEnabled = enable, ++changes; }
    void DisableStartAll() override { ++startAllDisabled; }

    // The starting captions break the line after "and", the rules break it before, so an expected
    // caption can match only once a rule has set it.
    std::string startCaption = "Start Sender and\nReceiver";
    std::string stopCaption = "Stop Sender and\nReceiver";
    bool startEnabled = false;
    bool stopEnabled = false;
    int changes = 0;
    int startAllDisabled = 0;
};

// The arguments are receiving, receiver ready, ready senders, running senders, unitary mode,
// automatic running and sender active. The locked and scenarioRunning fields are not set here.
StartStopInputs State(bool r, bool rx, int rd, int rn, bool u, bool a, bool act) {
    StartStopInputs s;
    s.receiving = r;
    s.receiverReady = rx;
    s.readySenders = rd;
    s.runningSenders = rn;
    s.unitaryMode = u;
    s.automaticRunning = a;
    s.senderActive = act;
    return s;
}

struct Case {
    const char* what;
    StartStopInputs in;
    int rule; // the rule that stays
    const char* start;
    bool startEnabled;
    const char* stop;
    bool stopEnabled;
};

TEST(StartStopCaptions, EachSituationEndsWithItsRule) {
    constexpr bool T = true;
    constexpr bool F = false;
    // Several rows differ in a single input, which shows what selects the rule: with the receiver
    // ready and a sender active in unitary mode, two running senders give rule 0 and none gives
    // rule 4. Rules 6 and 12 differ by unitary mode alone and end with the same captions.
    const Case cases[] = {
        {"unitary, receiver ready, sender running", State(F, T, 0, 2, T, F, T), 0, "Start Receiver", T,
         "Stop Sender", T},
        {"automatic running, receiving", State(T, F, 0, 0, F, T, F), 1, "Start Sender\nand Receiver", F,
         "Stop Sender\nand Receiver", T},
        {"automatic running, nothing on the receiver", State(F, F, 0, 0, F, T, F), 2, "Start Sender", F,
         "Stop Sender", T},
        {"receiving, sender active but idle", State(T, F, 0, 0, T, F, T), 3, "Start Receiver", F,
         "Stop Receiver", T},
        {"receiver ready, sender active idle", State(F, T, 0, 0, T, F, T), 4, "Start Receiver", T,
         "Stop Receiver", F},
        {"sender active idle only", State(F, F, 0, 0, T, F, T), 5, "Start Sender", F, "Stop Sender", F},
        {"automatic, both ready", State(F, T, 1, 0, F, F, F), 6, "Start Sender\nand Receiver", T,
         "Stop Sender\nand Receiver", F},
        {"automatic, sender ready", State(F, F, 1, 0, F, F, F), 7, "Start Sender", T, "Stop Sender", F},
        {"automatic, receiving, sender ready", State(T, F, 1, 0, F, F, F), 8, "Start Sender", T,
         "Stop Receiver", T},
        {"unitary, both ready, one running", State(F, T, 1, 1, T, F, T), 9, "Start Sender\nand Receiver", T,
         "Stop Sender", T},
        {"unitary, sender ready, one running", State(F, F, 1, 1, T, F, T), 10, "Start Sender", T,
         "Stop Sender", T},
        {"unitary, receiving, ready and running", State(T, F, 1, 1, T, F, T), 11, "Start Sender", T,
         "Stop Sender\nand Recevier", T},
        {"unitary, both ready, idle", State(F, T, 1, 0, T, F, F), 12, "Start Sender\nand Receiver", T,
         "Stop Sender\nand Receiver", F},
        {"unitary, sender ready, idle", State(F, F, 1, 0, T, F, F), 13, "Start Sender", T, "Stop Sender", F},
        {"unitary, receiving, sender ready", State(T, F, 1, 0, T, F, F), 14, "Start Sender", T,
         "Stop Receiver", T},
        {"automatic stopped, receiver ready, sender busy", State(F, T, 0, 1, F, F, T), 15, "Start Receiver",
         T, "Stop Receiver", F},
        {"automatic stopped, nothing ready, sender busy", State(F, F, 0, 1, F, F, T), 16, "Start Sender", F,
         "Stop Sender", F},
        {"automatic stopped, receiving, sender busy", State(T, F, 0, 1, F, F, T), 17, "Start Receiver", F,
         "Stop Receiver", T},
        {"receiving only", State(T, F, 0, 0, T, F, F), 18, "Start Receiver", F, "Stop Receiver", T},
        {"receiver ready only", State(F, T, 0, 0, T, F, F), 19, "Start Receiver", T, "Stop Receiver", F},
        {"nothing at all", State(F, F, 0, 0, T, F, F), 20, "Start Sender", F, "Stop Sender", F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartStopCaptions captions;
        FakeButtons buttons;
        captions.Update([&] { return c.in; }, buttons);
        EXPECT_EQ(captions.CaptionState(), c.rule);
        EXPECT_EQ(buttons.startCaption, c.start);
        EXPECT_EQ(buttons.startEnabled, c.startEnabled);
        EXPECT_EQ(buttons.stopCaption, c.stop);
        EXPECT_EQ(buttons.stopEnabled, c.stopEnabled);
        // Rules 3, 4 and 5 have to call DisableStartAll once; rule 2 or 6, for example, expects 0.
        EXPECT_EQ(buttons.startAllDisabled, c.rule >= 3 && c.rule <= 5 ? 1 : 0);
    }
}

// The rule left standing is the last that matched, and its captions replace those set before: rule
// 1 writes the sender and receiver captions, then rule 17 the receiver ones. Another order of the
// rules would change what the buttons show.
TEST(StartStopCaptions, RulesThatBothHoldAreAppliedInTurn) {
    struct Pair {
        StartStopInputs in;
        int last;
        const char* start;
        const char* stop;
    };
    // Automatic mode stopped, receiving, no sender ready and some not idle: 1 then 17.
    // The same without receiving and without a ready receiver: 2 then 16.
    const Pair pairs[] = {
        {State(true, false, 0, 1, false, false, true), 17, "Start Receiver", "Stop Receiver"},
        {State(false, false, 0, 1, false, false, true), 16, "Start Sender", "Stop Sender"},
    };
    for (const Pair& pair : pairs) {
        StartStopCaptions captions;
        FakeButtons buttons;
        captions.Update([&] { return pair.in; }, buttons);
        EXPECT_EQ(captions.CaptionState(), pair.last);
        EXPECT_EQ(buttons.startCaption, pair.start);
        EXPECT_EQ(buttons.stopCaption, pair.stop);
        EXPECT_EQ(buttons.changes, 8); // two rules, four changes each
    }
}

// The first update applies rule 12 and remembers it, so the second finds it already in force and
// calls no setter.
TEST(StartStopCaptions, SecondEvaluationOfAnUnchangedStateChangesNothing) {
    StartStopCaptions captions;
    FakeButtons buttons;
    const StartStopInputs in = State(false, true, 1, 0, true, false, false);
    captions.Update([&] { return in; }, buttons);
    const int after = buttons.changes;
    captions.Update([&] { return in; }, buttons);
    EXPECT_EQ(buttons.changes, after);
}

// A lock and a running scenario have the same effect, so each pass sets one of the two flags. The
// lambdas capture the inputs by reference, so the next update sees the changed flag.
TEST(StartStopCaptions, LockDisablesBothKeepsCaptionsAndForgetsTheRule) {
    for (bool scenario : {false, true}) {
        StartStopCaptions captions;
        FakeButtons buttons;
        StartStopInputs in = State(false, true, 1, 0, true, false, false);
        captions.Update([&] { return in; }, buttons);
        ASSERT_EQ(captions.CaptionState(), 12);

        (scenario ? in.scenarioRunning : in.locked) = true;
        captions.Update([&] { return in; }, buttons);
        EXPECT_EQ(captions.CaptionState(), StartStopCaptions::kNoRule);
        EXPECT_FALSE(buttons.startEnabled);
        EXPECT_FALSE(buttons.stopEnabled);
        EXPECT_EQ(buttons.startCaption, "Start Sender\nand Receiver");

        // The same rule is applied again once unlocked.
        in.locked = in.scenarioRunning = false;
        // If rule 12 were still remembered, this update would skip it as unchanged and leave Start
        // disabled.
        captions.Update([&] { return in; }, buttons);
        EXPECT_EQ(captions.CaptionState(), 12);
        EXPECT_TRUE(buttons.startEnabled);
    }
}

// One input away a rule does match: unitary mode would give rule 4, one running sender rule 15.
// Without a match no setter is called, so the buttons keep what they showed.
TEST(StartStopCaptions, AutomaticActiveIdleSenderMatchesNoRule) {
    StartStopCaptions captions;
    FakeButtons buttons;
    captions.Update([] { return State(false, true, 0, 0, false, false, true); }, buttons);
    EXPECT_EQ(captions.CaptionState(), StartStopCaptions::kNoRule);
    EXPECT_EQ(buttons.changes, 0);
}

// The first answer alone leads to rule 20, with nothing ready; from the second on the receiver is
// ready, which is rule 19. Reading the inputs just once at the start would end in 20.
TEST(StartStopCaptions, InputsAreReadAfreshForEveryRule) {
    // The situation changes while the rules are tried: the later rules see the new one.
    StartStopCaptions captions;
    FakeButtons buttons;
    int asked = 0;
    captions.Update(
        [&] {
            ++asked;
            return asked == 1 ? State(false, false, 0, 0, true, false, false)
                              : State(false, true, 0, 0, true, false, false);
        },
        buttons);
    EXPECT_EQ(captions.CaptionState(), 19);
    EXPECT_GT(asked, 2);
}

} // namespace
} // namespace ondara
