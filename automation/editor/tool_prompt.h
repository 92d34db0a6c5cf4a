#pragma once

// The tool's message boxes: no owner window, the tool's caption. Without a screen, or while the
// tool runs silent (a "-START:" run that has not begun yet), the text goes to the trace and the
// system log and the first answer is taken.

#include "automation/engine/tool_state.h"
#include "common/prompt.h"

namespace ondara {

class ToolPrompt final : public Prompt {
public:
    // `state` may be null (before the tool's state exists).
    ToolPrompt(const ToolState* state, bool noDisplay) : m_state(state), m_noDisplay(noDisplay) {}
    PromptAnswer Show(const PromptRequest& request) override;

private:
    const ToolState* m_state;
    bool m_noDisplay;
};

} // namespace ondara
