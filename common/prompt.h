#pragma once

// Every message box goes through this interface: Qt boxes in the program, the trace (and an
// automation result text) in silent modes, a scripted fake in tests.
//
// The prompt is the one notifier of the process, reached from every layer and thread of both
// programs the way the trace is. A program installs its own for its lifetime with a PromptScope;
// nothing below it installs one.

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
// The answer that lets nothing go ahead: Ok for a plain message, else Cancel or No.
PromptAnswer RefusingAnswer(PromptButtons buttons);
// A question without Cancel: only its buttons answer it, never Escape or a close of its window
// (either would take No for the user, and No may drop data).
bool OnlyButtonsAnswer(PromptButtons buttons);

// The prompt installed last and still in place. With none, a box is a wiring fault: its text is
// traced as one and it gets the refusing answer, so nothing goes ahead unasked.
Prompt& CurrentPrompt();

// Installs a prompt for the scope's lifetime. Scopes may end in any order: the current prompt is
// always the newest one still installed.
class PromptScope {
public:
    explicit PromptScope(Prompt& prompt);
    ~PromptScope();
    PromptScope(const PromptScope&) = delete;
    PromptScope& operator=(const PromptScope&) = delete;

private:
    Prompt* const m_prompt;
};

} // namespace ondara
