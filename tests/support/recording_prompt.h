#pragma once

// A prompt that records every box instead of showing it and gives a set answer. It is the
// process's current prompt while it lives. Thread-safe: workers may show boxes.

#include "common/prompt.h"

#include <mutex>
#include <string>
#include <vector>

namespace ondara::test {

class RecordingPrompt final : public Prompt {
public:
    RecordingPrompt() = default;
    RecordingPrompt(const RecordingPrompt&) = delete;
    RecordingPrompt& operator=(const RecordingPrompt&) = delete;

    PromptAnswer Show(const PromptRequest& request) override;

    std::vector<PromptRequest> Requests() const;
    std::vector<std::string> Texts() const;
    void Clear();
    // The answer to every later box (Ok until set).
    void SetAnswer(PromptAnswer answer);

private:
    mutable std::mutex m_lock;
    std::vector<PromptRequest> m_requests;
    PromptAnswer m_answer = PromptAnswer::Ok;
    const PromptScope m_scope{*this};
};

} // namespace ondara::test
