/*
 * Passes each prompt to ShowPromptBox, silently without a display or while an existing tool state
 * asks for it.
 */
#include "automation/editor/tool_prompt.h"

#include "common/widgets/message_box_prompt.h"

namespace ondara {

PromptAnswer ToolPrompt::Show(const PromptRequest& request) {
    const bool silent = m_noDisplay || (m_state != nullptr && m_state->BoxesSilent());
    return ShowPromptBox(request, silent, RunMessageBox);
}

} // namespace ondara
