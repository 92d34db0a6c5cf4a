#pragma once

// A prompt that records every box instead of showing it. Queued answers go to the next boxes in
// order; a box beyond them gets the answer the prompt was made with. It is the process's current
// prompt while it lives, unless it is handed to a program that installs it itself. Thread-safe:
// workers may show boxes.

#include "common/prompt.h"

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

class RecordingPrompt final : public Prompt {
public:
    // The answer to a box once the queue is empty.
    enum class Otherwise {
        Fixed,    // the set answer (Ok until set)
        First,    // FirstAnswer
        Refusing, // RefusingAnswer
        Fail,     // the box was not expected: the test fails and the box is refused
    };
    enum class Install { Self, ByProgram };

    explicit RecordingPrompt(Otherwise otherwise = Otherwise::Fixed,
                             std::initializer_list<PromptAnswer> answers = {},
                             Install install = Install::Self);
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    PromptAnswer Show(const PromptRequest& request) override;

    std::vector<PromptRequest> Requests() const;
    std::vector<std::string> Texts() const;
    std::size_t Count() const;
    // A box of this string-table text was shown; the text shown may carry formatted values
    // from the first '%' on.
    bool Showed(const std::string& format) const;
    // Forgets the boxes shown; queued answers stay.
    void Clear();
    // The next boxes get these answers in order; answers still queued are dropped.
    void Answer(std::initializer_list<PromptAnswer> answers);
    // The answer beyond the queue from now on, for a prompt made with Otherwise::Fixed.
    void SetAnswer(PromptAnswer answer);

private:
    mutable std::mutex m_lock;
    std::vector<PromptRequest> m_requests;
    std::deque<PromptAnswer> m_answers;
    Otherwise m_otherwise;
    PromptAnswer m_answer = PromptAnswer::Ok;
    std::optional<PromptScope> m_scope;
};

} // namespace ondara::test
