#pragma once

// The program's message boxes. During a start with a switch, or without a screen, nobody may be
// there to answer: the text then goes to the trace and the event log and the first answer is taken.

#include "common/prompt.h"

#include <atomic>

namespace ondara {

class BoxPrompt final : public Prompt {
public:
    explicit BoxPrompt(bool silent) : m_silent(silent) {}
    PromptAnswer Show(const PromptRequest& request) override;
    bool Silent() const { return m_silent.load(); }
    // Any thread may be showing a box meanwhile.
    void SetSilent(bool silent) { m_silent.store(silent); }

private:
    std::atomic<bool> m_silent;
};

} // namespace ondara
