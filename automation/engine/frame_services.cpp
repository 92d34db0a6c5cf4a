/*
 * Supplies the default message display, which a frame may override.
 */
#include "automation/engine/frame_services.h"

#include "automation/engine/automation_strings.h"

namespace ondara {

void FrameServices::ShowMessageFromWorker(const std::string& text) {
    ShowAutomationMessage(text);
}

} // namespace ondara
