#pragma once

// Test peers of the editor: a prompt that answers from a script and records every box, and
// file dialogs that answer with the paths a test gives.

#include "automation/editor/file_chooser.h"
#include "common/prompt.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

class ScriptedPrompt final : public Prompt {
public:
    ScriptedPrompt() = default;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    PromptAnswer Show(const PromptRequest& request) override {
        std::lock_guard lock(m_mutex);
        requests.push_back(request);
        if (!answers.empty()) {
            const PromptAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return request.buttons == PromptButtons::Ok || request.buttons == PromptButtons::OkCancel
                   ? PromptAnswer::Ok
                   : PromptAnswer::Yes;
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const PromptRequest& request : requests) {
            texts.push_back(request.text);
        }
        return texts;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        requests.clear();
    }

    std::deque<PromptAnswer> answers;
    std::vector<PromptRequest> requests;

private:
    std::mutex m_mutex;
    const PromptScope m_scope{*this};
};

class ScriptedFiles final : public FileChooser {
public:
    std::optional<std::string> Choose(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (paths.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> path = paths.front();
        paths.pop_front();
        return path;
    }

    std::deque<std::optional<std::string>> paths;
    std::vector<FileDialogRequest> requests;
};

} // namespace ondara::test
