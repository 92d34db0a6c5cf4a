#pragma once

// The message boxes both programs show for a prompt request.

#include "common/prompt.h"

#include <functional>
#include <memory>

class QMessageBox;

namespace ondara {

// The message box for the request, to open centred over the window that asks, not shown yet. GUI
// thread only.
std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& request);

// A Qt message box for the request; its answer. GUI thread only.
PromptAnswer RunMessageBox(const PromptRequest& request);

// One route for a program's prompt: silent, or without an application, the text goes to the trace
// and the event log and the first answer is taken; a worker thread never waits for the GUI (the box
// is queued to the GUI thread, its answer unused); on the GUI thread `runBox` shows it.
PromptAnswer ShowPromptBox(const PromptRequest& request, bool silent,
                           const std::function<PromptAnswer(const PromptRequest&)>& runBox);

} // namespace ondara
