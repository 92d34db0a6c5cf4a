#pragma once

// Every message box goes through this interface: Qt boxes in the program, the trace (and an
// automation result text) in silent modes, a scripted fake in tests.

#include <string>

namespace ondara {

enum class PromptIcon { Error, Warning, Information, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, YesNoYesAllNoAll };
enum class PromptAnswer { Ok, Cancel, Yes, No, YesAll, NoAll };

struct PromptRequest {
    std::string title;
    std::string text;
    PromptIcon icon = PromptIcon::Error;
    PromptButtons buttons = PromptButtons::Ok;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the message and returns the answer; a silent prompt returns the given default.
    virtual PromptAnswer Show(const PromptRequest& request) = 0;
};

// The answer a silent prompt gives: Ok, or Yes for a question.
PromptAnswer FirstAnswer(PromptButtons buttons);

// The prompt of this process; until the GUI installs its own, messages go to the trace only
// and every question gets its first answer (Ok or Yes).
Prompt& CurrentPrompt();
void SetCurrentPrompt(Prompt* prompt); // nullptr restores the silent prompt

} // namespace ondara
