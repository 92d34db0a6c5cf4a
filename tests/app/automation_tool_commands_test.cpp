/*
 * Checks the commands that open, close and raise the automation tool, with fakes in place of the
 * operations that start it and send it requests. The fakes record what they are given, and the
 * tests compare these records with the returned results and the prompt texts. Each test gets a
 * fresh fixture, so its records start empty.
 */
#include "common/prompt.h"
#include "main_program/app/automation_tool_commands.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara {
namespace {

class AutomationToolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Reads startResult at the call, so a test can make a later start fail.
        ops.start = [this](const std::string& path) {
            started.push_back(path);
            return startResult;
        };
        ops.request = [this](std::string_view r) {
            requests.emplace_back(r);
            return true;
        };
    }

    test::RecordingPrompt prompt;
    AutomationToolOperations ops;
    std::vector<std::string> started;
    std::vector<std::string> requests;
    bool startResult = true;
};

TEST_F(AutomationToolCommands, MissingToolShowsStringAndStartsNothing) {
    test::TempDir dir;
    // An empty path, an absent file and a directory: each is refused with one text, hence three.
    for (const std::string& path : {std::string(), dir.file("gone"), dir.path()}) {
        EXPECT_FALSE(OnOpenAutomationTool(path, ops));
    }
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(prompt.Texts().size(), 3u);
    // A position of 0 from rfind means that the text begins with these words.
    EXPECT_EQ(prompt.Texts()[0].rfind("Ondara V2 can't find the 'Aut_ODV2.exe' file", 0), 0u);
}

TEST_F(AutomationToolCommands, ExistingToolStartsWithItsFullPath) {
    test::TempDir dir;
    test::WriteFile(dir.file("Automation"), "");
    EXPECT_TRUE(OnOpenAutomationTool(dir.path() + "/./Automation", ops));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].find("/./"), std::string::npos);
    startResult = false;
    EXPECT_FALSE(OnOpenAutomationTool(dir.file("Automation"), ops));
    EXPECT_TRUE(prompt.Texts().empty()); // a failed start is only traced
}

// The close and the raise carry the time of the user's action where there is one.
TEST_F(AutomationToolCommands, CloseAndRaiseOnlyARegisteredTool) {
    EXPECT_FALSE(OnCloseAutomationTool(0, ops, 1234));
    EXPECT_FALSE(OnShowAutomationTool(0, ops, 1234));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(OnCloseAutomationTool(4242, ops, 52761234u));
    EXPECT_TRUE(OnCloseAutomationTool(4242, ops, std::nullopt));
    // The largest 32-bit unsigned value: formatted as a signed number it would come out as -1.
    EXPECT_TRUE(OnShowAutomationTool(4242, ops, 4294967295u));
    EXPECT_TRUE(OnShowAutomationTool(4242, ops, std::nullopt));
    EXPECT_EQ(requests, (std::vector<std::string>{"CLOSE 52761234", "CLOSE", "RAISE 4294967295", "RAISE"}));
}

} // namespace
} // namespace ondara
