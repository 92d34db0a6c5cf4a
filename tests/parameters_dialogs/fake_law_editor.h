#pragma once

// Test doubles for what the parameter dialogs call out to: message boxes and the help viewer. Each
// installs itself for its lifetime; the law editor is reached through the dialogs' openers.

#include "common/prompt.h"
#include "main_program/core/help_page.h"

#include <string>
#include <vector>

#include "tests/support/recording_prompt.h"

namespace ondara::test {

class RecordingHelp final : public HelpPageService {
public:
    RecordingHelp() { SetHelpPageService(this); }
    ~RecordingHelp() override { SetHelpPageService(nullptr); }
    bool ShowHelpPage(const std::string& key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<std::string> keys;
};

} // namespace ondara::test
