/*
 * Takes over the prompts of a test while the object lives: Show copies each request into shown and
 * uses up answers from the front, so tests queue answers first and read shown or Texts afterwards.
 */
#pragma once

// A prompt that records every message and answers from a script (then Ok or Yes).

#include "common/prompt.h"

#include <deque>
#include <vector>

namespace ondara::test {

class ScriptedPrompt final : public Prompt {
public:
    ScriptedPrompt() = default;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    PromptAnswer Show(const PromptRequest& request) override {
        shown.push_back(request);
        if (!answers.empty()) {
            const PromptAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return request.buttons == PromptButtons::YesNo || request.buttons == PromptButtons::YesNoCancel
                   ? PromptAnswer::Yes
                   : PromptAnswer::Ok;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const PromptRequest& r : shown) {
            texts.push_back(r.text);
        }
        return texts;
    }

    std::vector<PromptRequest> shown;
    std::deque<PromptAnswer> answers;

private:
    // Declared last, so it is built after shown and answers and destroyed before them. It is tied
    // to this very object, which must therefore not be copied.
    const PromptScope m_scope{*this};
};

} // namespace ondara::test
