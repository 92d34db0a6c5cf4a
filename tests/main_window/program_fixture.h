#pragma once

// The main program in the test's own process, offscreen: its profile, a context of the test's
// own (receiver rows off, a free file-serving port), scripted message boxes and file dialogs.

#include "main_program/core/context_image.h"
#include "main_program/main_window/ondara_application.h"
#include "tests/support/quiet_context.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

class COndaraDlg;
struct TrafficState;

namespace mwtest {

// Polls while the GUI runs, up to the bound.
bool Eventually(const std::function<bool()>& condition, int timeoutMs = 20000);

using test::QuietContext;
void UdpReceiverRow(ContextImage& image, int n, int port);
// A packets generator towards 127.0.0.1:port: `size`-byte datagrams every `delayMs`.
void UdpSenderRow(ContextImage& image, int n, int port, int size = 200, int delayMs = 5);
void ExportSenderRows(ContextImage& image, const std::string& path);

class ProgramTest : public ::testing::Test {
protected:
    ~ProgramTest() override;
    void TearDown() override;

    struct Profile {
        int startingMode = 1;
        std::string lastContext;
        std::string extra;
    };
    void WriteProfile(const Profile& profile);
    // Ends the started program as a session end does; the test may start it again.
    void Stop();
    // Starts the program with its arguments and waits for the start-up work of its last page.
    void Start(const std::vector<std::string>& arguments, std::optional<bool> interactive = std::nullopt,
               bool waitForPages = true);
    COndaraDlg& Window();
    // A click on the tab, as the user's.
    void ClickTab(int tab);
    // The started program's own state.
    ContextState& State();
    ContextImage& Live();
    TrafficState& Traffic();
    // Connection n sends and has sent something.
    bool SenderSending(int n);
    std::string SaveContext(const ContextImage& image, const std::string& name = "test.ctx");
    std::string Trace();
    // The box of a string-table text was shown; its text may carry formatted values.
    bool Showed(int stringId) const;

    test::TempDir dir;
    // Handed to the program, which installs it; queued answers, then the first answer of the box.
    test::RecordingPrompt prompt{
        test::RecordingPrompt::Otherwise::First, {}, test::RecordingPrompt::Install::ByProgram};
    // False: the program shows its own boxes (modal, each with its own loop) for the test to answer.
    bool recordBoxes = true;
    int rpcPort = 0;
    std::unique_ptr<COndaraApp> program;
};

} // namespace mwtest
} // namespace ondara
