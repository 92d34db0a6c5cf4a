#pragma once

// Captions and enable states of the main window's two large Start/Stop buttons, worked out from what
// runs on the sender and receiver sides. Rules are tried in order and every one that holds is
// applied, so the last one decides; the widgets only show the result.

#include <array>
#include <atomic>
#include <functional>

namespace ondara {

struct ContextState;
class SenderStatusAccess;

// What the evaluation reads; the provider is asked afresh before every rule.
struct StartStopInputs {
    bool locked = false;           // lock flag of the Start button
    bool scenarioRunning = false;  // a scenario of the automation tool runs
    bool receiving = false;        // R: the receiver page's receiving flag
    bool receiverReady = false;    // Rx: some receiver connection can start
    int readySenders = 0;          // Rd: ready and idle sender connections
    int runningSenders = 0;        // Rn: sender connections not idle
    bool unitaryMode = true;       // U
    bool automaticRunning = false; // A
    bool senderActive = false;     // Act
};

struct StartStopRule {
    bool (*holds)(const StartStopInputs&);
    const char* startCaption;
    bool startEnabled;
    const char* stopCaption;
    bool stopEnabled;
};

inline constexpr int kStartStopRuleCount = 21;
extern const std::array<StartStopRule, kStartStopRuleCount> StartStopRules;

// Rules that also grey the sender statistics page's Start All button.
bool RuleDisablesStartAll(int rule);

// What an evaluation drives: the two main buttons (and Start All).
class StartStopButtons {
public:
    virtual ~StartStopButtons() = default;
    virtual void SetStartCaption(const char* text) = 0;
    virtual void SetStopCaption(const char* text) = 0;
    // The plain enabling with the Stop button's highlight, never a new evaluation.
    virtual void EnableStart(bool enable) = 0;
    virtual void EnableStop(bool enable) = 0;
    virtual void DisableStartAll() = 0;
};

class StartStopCaptions final {
public:
    static constexpr int kNoRule = -1;

    // Applies the lock rule or every rule that holds and differs from the last one applied.
    void Update(const std::function<StartStopInputs()>& inputs, StartStopButtons& buttons);
    int CaptionState() const { return m_captionState; }

private:
    int m_captionState = kNoRule;
};

// Rd, Rn, U, A, Act and Rx from the program's context and the engine's sender states.
StartStopInputs ReadStartStopInputs(ContextState& state, SenderStatusAccess& senders, bool locked, bool scenarioRunning,
                                    bool receiving);

} // namespace ondara
