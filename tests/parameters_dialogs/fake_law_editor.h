#pragma once

// Test doubles for what the parameter dialogs call out to: the law editor (through the dialog
// openers), message boxes and the help viewer. Each installs itself for its lifetime.

#include "common/prompt.h"
#include "main_program/core/help_page.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/recording_prompt.h"

namespace ondara::test {

struct LawEditorCall {
    int table = -1; // 0 starting times, 1 volumes, 2 inter-packet delays
    int selection = -1;
    bool fromUnitary = false;
};

struct LawEditorReply {
    bool accepted = false;
    int selection = -1;
};

class FakeLawEditor final {
public:
    using Answer = std::function<LawEditorReply(const LawEditorCall&)>;
    explicit FakeLawEditor(Answer answer = {});
    ~FakeLawEditor();
    FakeLawEditor(const FakeLawEditor&) = delete;
    FakeLawEditor& operator=(const FakeLawEditor&) = delete;

    const std::vector<LawEditorCall>& Calls() const;

private:
    struct Openers;
    std::unique_ptr<Openers> m_openers;
};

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
