#pragma once

// The message boxes both programs show for a prompt request.

#include "common/prompt.h"

#include <functional>
#include <memory>

class QDialog;
class QMessageBox;

namespace ondara {

// Only a click on one of the dialog's buttons (or its keys) ends it: Escape and a close request
// (the title's close button, Alt+F4) do nothing, and its title is asked for without a close button.
// Code may still end it (reject(), done()), and so may the program's quit.
void AnswerOnlyByButtons(QDialog& dialog);

// The message box for the request, to open centred over the window that asks, not shown yet. A
// question without Cancel is answered only by its buttons. GUI thread only.
std::unique_ptr<QMessageBox> MakeMessageBox(const PromptRequest& request);

// A Qt message box for the request; its answer, the refusing one when code ended it without a
// button. GUI thread only.
PromptAnswer RunMessageBox(const PromptRequest& request);

// One route for a program's prompt: silent, or without an application, the text goes to the trace
// and the event log and the first answer is taken; a worker thread never waits for the GUI (the box
// is queued to the GUI thread, its answer unused); on the GUI thread `runBox` shows it.
PromptAnswer ShowPromptBox(const PromptRequest& request, bool silent,
                           const std::function<PromptAnswer(const PromptRequest&)>& runBox);

} // namespace ondara
