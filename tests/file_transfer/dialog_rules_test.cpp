/*
 * Checks the rules behind the download dialog without showing it: which input is accepted, which
 * buttons are enabled, what reaches the context image, and which text tells the user what peers
 * may fetch. Most of the rules are called as plain functions with values and a context image. The
 * last two tests start a real file server on a free port and check what opening the dialog does to
 * it, once while a connection is held and once while it only listens. A recording prompt catches
 * the messages that a user would see.
 */
#include "common/text_field.h"
#include "main_program/remote/file_transfer_dialog_rules.h"
#include "main_program/remote/file_transfer_dialog_state.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/resources/strings.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ondara {
namespace {

// Accepted ports run from 1 to 65535, and the whole text must be a number: "12a" gives no port at
// all, not 12. Both edges are covered on either side, 0 against 1 and 65535 against 65536.
TEST(DownloadDialogRules, PortField) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {{"", std::nullopt},
                                                                           {"0", std::nullopt},
                                                                           {"65536", std::nullopt},
                                                                           {"99999", std::nullopt},
                                                                           {"12a", std::nullopt},
                                                                           {"-1", std::nullopt},
                                                                           {"1", 1},
                                                                           {"2500", 2500},
                                                                           {"65535", 65535}};
    for (const auto& [text, port] : cases) {
        EXPECT_EQ(DownloadPortOf(text), port) << text;
    }
}

// Start needs a valid host, a valid port, two file names and no running transfer. Copying the
// parameters depends on host and port alone, which is why the rows with an empty or overlong name
// still expect it. Progress and stop follow the running flag in the last two rows, which differ in
// nothing else.
TEST(DownloadDialogRules, Buttons) {
    struct Case {
        bool hostInvalid;
        const char* port;
        std::string remote;
        std::string local;
        bool running;
        bool start, progress, stop, copy;
    };
    // At 260 characters the remote name counts as too long, and start stays disabled although the
    // field is filled.
    const std::string tooLong(260, 'x');
    const Case cases[] = {
        {true, "2500", "r", "l", false, false, false, false, false},
        {false, "0", "r", "l", false, false, false, false, false},
        {false, "", "r", "l", false, false, false, false, false},
        {false, "2500", "", "l", false, false, false, false, true},
        {false, "2500", "r", "", false, false, false, false, true},
        {false, "2500", tooLong, "l", false, false, false, false, true},
        {false, "2500", "r", "l", false, true, false, false, true},
        {false, "2500", "r", "l", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        const DownloadButtons b =
            EvaluateDownloadButtons(c.hostInvalid, c.port, c.remote, c.local, c.running);
        EXPECT_EQ(b.startEnabled, c.start) << c.port << "/" << c.remote << "/" << c.local;
        EXPECT_EQ(b.progressEnabled, c.progress);
        EXPECT_EQ(b.stopEnabled, c.stop);
        EXPECT_EQ(b.copyParameters, c.copy);
    }
}

// Two failures come first, an empty host and one the resolver rejects, and both must leave the
// earlier name in place. The resolver passed in answers EAI_NONAME itself, so that case needs no
// name server; its release function is empty because nothing was allocated.
TEST(DownloadDialogRules, HostCheckWritesTheImageOnlyWhenResolved) {
    ContextImage image{};
    CopyText(image.remoteHost, "before");
    EXPECT_FALSE(CheckDownloadHost(image, ""));
    EXPECT_FALSE(CheckDownloadHost(
        image, "not an address",
        AddressResolver{[](const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; },
                        [](addrinfo*) {}}));
    EXPECT_EQ(TextOf(image.remoteHost), "before");
    EXPECT_TRUE(CheckDownloadHost(image, "127.0.0.1"));
    EXPECT_EQ(TextOf(image.remoteHost), "127.0.0.1");
    EXPECT_EQ(image.remoteHostIsIPv6, 0);
    EXPECT_TRUE(CheckDownloadHost(image, "::1"));
    EXPECT_EQ(image.remoteHostIsIPv6, 1);
}

TEST(DownloadDialogRules, HostHistoryKeepsThirtyNames) {
    std::vector<std::string> history;
    EnterHostHistory(history, "a");
    EnterHostHistory(history, "a");
    EXPECT_EQ(history, std::vector<std::string>{"a"});
    // "a" is held once despite being entered twice, so h1 to h29 bring the list to exactly 30
    // names.
    for (int i = 1; i < 30; ++i) {
        EnterHostHistory(history, "h" + std::to_string(i));
    }
    ASSERT_EQ(history.size(), 30u);
    EnterHostHistory(history, "h5"); // full: the oldest goes, the text comes last even when present
    ASSERT_EQ(history.size(), 30u);
    // Entering h5 into the full list pushed out "a", which leaves h1 at the front. The earlier h5
    // is not moved, so the name is now in the list twice.
    EXPECT_EQ(history.front(), "h1");
    EXPECT_EQ(history.back(), "h5");
}

// The port is the field that can refuse the save. 65536 raises one message and leaves 2500 in the
// image, while a valid port lets all the values through together.
TEST(DownloadDialogRules, SaveRefusesABadPortAndKeepsTheImage) {
    test::RecordingPrompt prompt;
    ContextImage image{};
    image.fileTransferPort = 2500;
    EXPECT_FALSE(SaveDownloadParameters(image, "host", "65536", "r", "l"));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(128)});
    EXPECT_EQ(image.fileTransferPort, 2500);
    EXPECT_TRUE(SaveDownloadParameters(image, "host", "4000", "remote", "local"));
    EXPECT_EQ(image.fileTransferPort, 4000);
    EXPECT_EQ(TextOf(image.remoteHost), "host");
    EXPECT_EQ(TextOf(image.remoteFileName), "remote");
    EXPECT_EQ(TextOf(image.localFileName), "local");
}

// The dialog names what peers may download: the own folders with the folders below them, and the
// files the context names, listed while they are few and short, a relative one in the working
// folder.
TEST(DownloadDialogRules, TheDialogNamesWhatIsServedToPeers) {
    ContextState state;
    MainSettings settings;
    test::FakeMainWindow window;
    // This server is not started; it only supplies the own folders that the dialog puts into its
    // text.
    FileReceivingThread server(state, settings, window, test::OwnRights());
    server.SetOwnFolders({"/home/u/Public/Corvane/Ondara V2"});
    // Only the names are set here and no enabling option, in line with the "enabled or not" of the
    // expected text. The absolute name is shown as it is, and "rx.bin" gets the working folder in
    // front.
    CopyText(state.LiveContextImage.SenderExportParameters.fileName, "/home/u/stats.txt");
    CopyText(state.LiveContextImage.ReceiverCnx[3].destinationFile, "rx.bin");
    FileTransferDialogOptions options;
    options.image = &state.LiveContextImage;
    options.receiver = &server;
    const FileTransferDialogState dialog(std::move(options));
    const std::string working = std::filesystem::current_path().string();
    EXPECT_EQ(dialog.ServedFilesText(),
              "Remote Ondara V2 PCs may download from this PC only the files in "
              "\"/home/u/Public/Corvane/Ondara V2\" and the folders below it, and the files the current "
              "context names, enabled or not: \"/home/u/stats.txt\" and \"" +
                  working + "/rx.bin\". Nothing else beside them is served.");

    const std::string own = "the files in \"/own\" and the folders below it";
    // 8 characters of folder and 56 of name make 64, the longest name that is still listed. With
    // one more "x" it has 65, and the note falls back to the general wording. The number of files
    // has such an edge too: three are listed, four are not.
    const std::string longName = "/home/u/" + std::string(56, 'x');
    const struct {
        std::vector<std::string> own;
        std::vector<std::string> files;
        std::string note;
    } cases[] = {
        {{"/own"},
         {"/a", "b", "/c"},
         "Remote Ondara V2 PCs may download from this PC only " + own +
             ", and the files the current context names, enabled or not: \"/a\", \"/w/b\" and \"/c\". "
             "Nothing "
             "else beside them is served."},
        {{"/own"},
         {"/a", "b", "/c", "/d"},
         "Remote Ondara V2 PCs may download from this PC only " + own +
             ", and the export and received-data files the context names, enabled or not. Nothing else "
             "beside "
             "them is served."},
        {{"/own"},
         {longName},
         "Remote Ondara V2 PCs may download from this PC only " + own +
             ", and the files the current context names, enabled or not: \"" + longName +
             "\". Nothing else beside them is served."},
        {{"/own"},
         {longName + "x"},
         "Remote Ondara V2 PCs may download from this PC only " + own +
             ", and the export and received-data files the context names, enabled or not. Nothing else "
             "beside "
             "them is served."},
        {{"/own", "/more"},
         {},
         "Remote Ondara V2 PCs may download from this PC only the files in \"/own\", \"/more\" and the "
         "folders below them. The current context names no export or received-data file. Nothing else is "
         "served."},
        {{},
         {"/a"},
         "Remote Ondara V2 PCs may download from this PC only the files the current context names, enabled "
         "or "
         "not: \"/a\". Nothing else beside them is served."},
        {{},
         {},
         "Remote Ondara V2 PCs may download no file from this PC. The current context names no export or "
         "received-data file."},
    };
    for (const auto& c : cases) {
        // "/w" stands in for the working folder, so the relative "b" is expected as "/w/b".
        EXPECT_EQ(ServedFilesNote(c.own, c.files, "/w"), c.note);
    }
}

TEST(DownloadDialogRules, OpeningStopsServingButNotATransfer) {
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    test::TempDir dir;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    image = test::ServingImage(test::FreePort());
    MainSettings settings;
    test::FakeMainWindow window;
    FileReceivingOptions options = test::ServingOptions();
    // A pause of 60 seconds keeps the connection open long enough for the checks below; with a
    // short one the server could be listening again before the dialog's rule is called.
    options.timings.positiveAckPauseMs = 60000;
    FileReceivingThread server(state, settings, window, test::OwnRights(), options);
    server.SetProgress(&progress);
    server.Start();
    ASSERT_TRUE(test::WaitListening(image.fileTransferPort, false));

    test::WriteFile(dir.file("f"), "abc");
    auto client = std::make_unique<test::RawClient>(image.fileTransferPort);
    ASSERT_TRUE(client->Send(test::Request(dir.file("f"))));
    std::string bytes;
    // The 11 bytes are the answer header and the three bytes of the file, so the transfer's data
    // has arrived completely before the client replies.
    ASSERT_TRUE(client->ReadExact(&bytes, 11));
    ASSERT_TRUE(client->Send("\3")); // the server now holds the connection for its pause
    ASSERT_TRUE(test::Eventually([&] { return server.FileReceivingState() == kServingConnection; }));
    // A held connection makes the call return false, with one message to the user.
    EXPECT_FALSE(StopServingForDownloadDialog(server));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(126)});
}

// The counterpart of the test above: with no connection to protect, the call returns true, the
// server has already stopped when it returns, and no message appears.
TEST(DownloadDialogRules, OpeningEndsAListeningThread) {
    test::RecordingPrompt prompt;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    image = test::ServingImage(test::FreePort());
    MainSettings settings;
    test::FakeMainWindow window;
    window.guiReady = false; // the dialog does not ask
    FileReceivingOptions options = test::ServingOptions();
    FileReceivingThread server(state, settings, window, test::OwnRights(), options);
    server.Start();
    ASSERT_TRUE(test::WaitListening(image.fileTransferPort, false));
    EXPECT_TRUE(StopServingForDownloadDialog(server));
    EXPECT_EQ(server.FileReceivingState(), kServingStopped);
    EXPECT_TRUE(prompt.Texts().empty());
}

} // namespace
} // namespace ondara
