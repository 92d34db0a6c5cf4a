#pragma once

// Test peers of the editor: file dialogs that answer with the paths a test gives (boxes go to
// the shared RecordingPrompt).

#include "automation/editor/file_chooser.h"
#include "tests/support/recording_prompt.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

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
