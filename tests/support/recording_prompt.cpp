/*
 * Answers prompt requests from a scripted queue and keeps each request for later inspection. Show
 * appends the request, then takes the front of the queue or, once that is empty, follows the rule
 * chosen at construction. One mutex guards requests, queue and set answer, and readers get copies,
 * so a test may look while a worker thread is still showing boxes.
 */
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

namespace ondara::test {

RecordingPrompt::RecordingPrompt(Otherwise otherwise, std::initializer_list<PromptAnswer> answers,
                                 Install install)
    : m_answers(answers), m_otherwise(otherwise) {
    if (install == Install::Self) {
        m_scope.emplace(*this);
    }
}

PromptAnswer RecordingPrompt::Show(const PromptRequest& request) {
    std::lock_guard lock(m_lock);
    m_requests.push_back(request);
    if (!m_answers.empty()) {
        const PromptAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    switch (m_otherwise) {
    case Otherwise::Fixed:
        return m_answer;
    case Otherwise::First:
        return FirstAnswer(request.buttons);
    case Otherwise::Refusing:
        break;
    // ADD_FAILURE records the failure without leaving the function, so the caller still gets an
    // answer: the refusal below.
    case Otherwise::Fail:
        ADD_FAILURE() << "unexpected box: " << request.text;
        break;
    }
    return RefusingAnswer(request.buttons);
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

std::size_t RecordingPrompt::Count() const {
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

bool RecordingPrompt::Showed(const std::string& format) const {
    // Without a '%', find gives npos and the whole text is compared. "Delete %1?" is cut to
    // "Delete ", which a recorded text must start with.
    const std::string head = format.substr(0, format.find('%'));
    std::lock_guard lock(m_lock);
    for (const PromptRequest& request : m_requests) {
        if (request.text.rfind(head, 0) == 0)
            return true;
    }
    return false;
}

void RecordingPrompt::Clear() {
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

void RecordingPrompt::Answer(std::initializer_list<PromptAnswer> answers) {
    std::lock_guard lock(m_lock);
    m_answers.assign(answers.begin(), answers.end());
}

void RecordingPrompt::SetAnswer(PromptAnswer answer) {
    std::lock_guard lock(m_lock);
    m_answer = answer;
}

} // namespace ondara::test
