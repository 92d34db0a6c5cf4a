#include "tests/support/recording_prompt.h"

namespace ondara::test {

PromptAnswer RecordingPrompt::Show(const PromptRequest& request) {
    std::lock_guard lock(m_lock);
    m_requests.push_back(request);
    return m_answer;
}

std::vector<PromptRequest> RecordingPrompt::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::vector<std::string> RecordingPrompt::Texts() const {
    std::lock_guard lock(m_lock);
    std::vector<std::string> texts;
    for (const PromptRequest& request : m_requests)
        texts.push_back(request.text);
    return texts;
}

void RecordingPrompt::Clear() {
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

void RecordingPrompt::SetAnswer(PromptAnswer answer) {
    std::lock_guard lock(m_lock);
    m_answer = answer;
}

} // namespace ondara::test
