/*
 * Chooses the captions and enabled states of the main Start and Stop buttons from a table of
 * conditions. ReadStartStopInputs gathers the facts, and StartStopCaptions::Update tests them
 * against StartStopRules and passes the outcome to a StartStopButtons. m_captionState remembers
 * the rule last applied, so that one is not applied again on the next call. Rules are numbered
 * from 0 by their place in the table, and other code here depends on these numbers.
 */
#include "main_program/controls/start_stop_captions.h"

#include "main_program/core/context_image.h"
#include "main_program/core/context_state.h"
#include "main_program/core/readiness.h"

namespace ondara {

namespace {

using In = StartStopInputs;

// The conditions, written as the rule table reads ("U" unitary mode, "A" automatic mode running).
constexpr bool R(const In& s) {
    return s.receiving;
}
constexpr bool Rx(const In& s) {
    return s.receiverReady;
}
constexpr bool U(const In& s) {
    return s.unitaryMode;
}
constexpr bool A(const In& s) {
    return s.automaticRunning;
}
constexpr bool Act(const In& s) {
    return s.senderActive;
}
// True for a count of zero, so the table writes !Rd0 for "at least one sender ready"; Rn0 works
// the same way for running senders.
constexpr bool Rd0(const In& s) {
    return s.readySenders == 0;
}
constexpr bool Rn0(const In& s) {
    return s.runningSenders == 0;
}

// The line break inside the longer captions splits them over two lines on the button.
constexpr const char* kStartReceiver = "Start Receiver";
constexpr const char* kStartSender = "Start Sender";
constexpr const char* kStartBoth = "Start Sender\nand Receiver";
constexpr const char* kStopReceiver = "Stop Receiver";
constexpr const char* kStopSender = "Stop Sender";
constexpr const char* kStopBoth = "Stop Sender\nand Receiver";
// Rule 11's caption is spelt so on the button.
constexpr const char* kStopBothRule11 = "Stop Sender\nand Recevier";

} // namespace

// The rows come in groups of three that share a sender situation and differ by the receiver:
// receiving, ready but not receiving, or neither. For example, receiver ready but idle, two
// senders ready, none running or active and both modes off fits only rule 6: "Start Sender and
// Receiver" enabled, its Stop counterpart disabled. Inserting or moving a row shifts the numbers
// used by RuleDisablesStartAll and m_captionState.
const std::array<StartStopRule, kStartStopRuleCount> StartStopRules = {{
    {[](const In& s) { return !R(s) && Rx(s) && ((Rd0(s) && U(s) && !Rn0(s)) || A(s)); }, kStartReceiver,
     true, kStopSender, true},
    {[](const In& s) { return R(s) && ((Rd0(s) && !Rn0(s)) || A(s)); }, kStartBoth, false, kStopBoth, true},
    {[](const In& s) { return !R(s) && !Rx(s) && ((Rd0(s) && !Rn0(s)) || A(s)); }, kStartSender, false,
     kStopSender, true},
    {[](const In& s) { return R(s) && Rd0(s) && Rn0(s) && U(s) && Act(s); }, kStartReceiver, false,
     kStopReceiver, true},
    {[](const In& s) { return !R(s) && Rx(s) && Rd0(s) && Rn0(s) && U(s) && Act(s); }, kStartReceiver, true,
     kStopReceiver, false},
    {[](const In& s) { return !R(s) && !Rx(s) && Rd0(s) && Rn0(s) && U(s) && Act(s); }, kStartSender, false,
     kStopSender, false},
    {[](const In& s) { return !R(s) && Rx(s) && !Rd0(s) && Rn0(s) && !A(s) && !Act(s) && !U(s); }, kStartBoth,
     true, kStopBoth, false},
    {[](const In& s) { return !R(s) && !Rx(s) && !Rd0(s) && Rn0(s) && !A(s) && !Act(s) && !U(s); },
     kStartSender, true, kStopSender, false},
    {[](const In& s) { return R(s) && !Rd0(s) && Rn0(s) && !A(s) && !Act(s) && !U(s); }, kStartSender, true,
     kStopReceiver, true},
    {[](const In& s) { return !R(s) && Rx(s) && !Rd0(s) && !Rn0(s) && U(s); }, kStartBoth, true, kStopSender,
     true},
    {[](const In& s) { return !R(s) && !Rx(s) && !Rd0(s) && !Rn0(s) && U(s); }, kStartSender, true,
     kStopSender, true},
    {[](const In& s) { return R(s) && !Rd0(s) && !Rn0(s) && U(s); }, kStartSender, true, kStopBothRule11,
     true},
    {[](const In& s) { return !R(s) && Rx(s) && !Rd0(s) && Rn0(s) && U(s); }, kStartBoth, true, kStopBoth,
     false},
    {[](const In& s) { return !R(s) && !Rx(s) && !Rd0(s) && Rn0(s) && U(s); }, kStartSender, true,
     kStopSender, false},
    {[](const In& s) { return R(s) && !Rd0(s) && Rn0(s) && U(s); }, kStartSender, true, kStopReceiver, true},
    {[](const In& s) { return !R(s) && Rx(s) && !Rn0(s) && !A(s) && Act(s) && !U(s); }, kStartReceiver, true,
     kStopReceiver, false},
    {[](const In& s) { return !R(s) && !Rx(s) && !Rn0(s) && !A(s) && Act(s) && !U(s); }, kStartSender, false,
     kStopSender, false},
    {[](const In& s) { return R(s) && !Rn0(s) && !A(s) && Act(s) && !U(s); }, kStartReceiver, false,
     kStopReceiver, true},
    {[](const In& s) { return R(s) && Rd0(s) && Rn0(s) && !A(s) && !Act(s); }, kStartReceiver, false,
     kStopReceiver, true},
    {[](const In& s) { return !R(s) && Rx(s) && Rd0(s) && Rn0(s) && !A(s) && !Act(s); }, kStartReceiver, true,
     kStopReceiver, false},
    {[](const In& s) { return !R(s) && !Rx(s) && Rd0(s) && Rn0(s) && !A(s) && !Act(s); }, kStartSender, false,
     kStopSender, false},
}};

bool RuleDisablesStartAll(int rule) {
    // Rules 3 to 5 are the group with unitary mode on and a sender active while none is ready or
    // running.
    return rule >= 3 && rule <= 5;
}

void StartStopCaptions::Update(const std::function<StartStopInputs()>& inputs, StartStopButtons& buttons) {
    const StartStopInputs first = inputs();
    // Lock and scenario are checked on this first reading only, not again between the rules.
    if (first.locked || first.scenarioRunning) {
        buttons.EnableStop(false);
        buttons.EnableStart(false);
        // Forgetting the rule is essential: otherwise, after unlocking, the same rule would be
        // skipped as already shown and both buttons would stay disabled.
        m_captionState = kNoRule;
        return;
    }
    for (int rule = 0; rule < kStartStopRuleCount; ++rule) {
        const StartStopRule& r = StartStopRules[static_cast<std::size_t>(rule)];
        // The remembered rule is skipped before its condition is tested. Rule 0 uses the first
        // reading; each later rule that is tested reads the inputs anew.
        if (m_captionState == rule || !r.holds(rule == 0 ? first : inputs())) {
            continue;
        }
        buttons.SetStartCaption(r.startCaption);
        buttons.EnableStart(r.startEnabled);
        buttons.SetStopCaption(r.stopCaption);
        buttons.EnableStop(r.stopEnabled);
        if (RuleDisablesStartAll(rule)) {
            // Nothing in this class enables Start All again.
            buttons.DisableStartAll();
        }
        // The loop goes on after a match, so when several rules hold, the last one decides what
        // the buttons show. With automatic mode running, rule 0 can hold together with rule 9, and
        // rule 9's captions remain. When no rule applies, the buttons keep their state.
        m_captionState = rule;
    }
}

// The caller supplies the lock, scenario and receiving flags; the rest is read from the live
// context and the senders at each call, one item after another.
StartStopInputs ReadStartStopInputs(ContextState& state, SenderStatusAccess& senders, bool locked, bool scenarioRunning,
                                    bool receiving) {
    StartStopInputs in;
    in.locked = locked;
    in.scenarioRunning = scenarioRunning;
    in.receiving = receiving;
    in.receiverReady = IsAnyReceiverCnxReady(state.LiveContextImage, state.rows, senders);
    in.readySenders = CountReadySenderCnx(state.LiveContextImage, state.rows, senders);
    in.runningSenders = CountRunningSenderCnx(senders);
    in.unitaryMode = state.LiveContextImage.unitaryMode != 0;
    in.automaticRunning = state.LiveContextImage.automaticRunning != 0;
    in.senderActive = IsAnySenderCnxActive(senders);
    return in;
}

} // namespace ondara
