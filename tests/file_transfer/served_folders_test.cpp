// File serving hands out only files of the program's own folders and the files the context names,
// and it listens on the port of the context loaded last.

#include "common/text_field.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/served_folders.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using test::RawClient;

const std::string kRefused("\x02\xFF\0\0\0\0\0\0", 8);

// A file the test made outside its own folders, removed when the test ends.
struct Removed {
    std::string path;
    ~Removed() { ::unlink(path.c_str()); }
};

// The answer's 8 bytes and the data, acknowledged.
std::string Fetch(int port, const std::string& path) {
    RawClient client(port);
    if (!client.Connected() || !client.Send(test::Request(path))) {
        return "no connection";
    }
    std::string answer;
    if (!client.ReadExact(&answer, 8)) {
        return "no answer";
    }
    if (answer[1] != 0) {
        std::string rest;
        client.ReadToEnd(&rest);
        return answer + rest;
    }
    std::uint32_t size = 0;
    std::memcpy(&size, answer.data() + 4, sizeof size);
    std::string data;
    client.ReadExact(&data, size);
    const char ack = 3;
    client.Send(&ack, 1);
    return data;
}

class ServedFolders : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(context.file("sub"));
        test::WriteFile(context.file("results.txt"), "results");
        test::WriteFile(context.file("sub/deeper.txt"), "deeper");
        test::WriteFile(own.file("own.txt"), "own");
        test::WriteFile(outside.file("secret.txt"), "secret");
        ASSERT_EQ(::symlink(outside.file("secret.txt").c_str(), context.file("link.txt").c_str()), 0);
        ASSERT_EQ(::symlink(outside.path().c_str(), context.file("door").c_str()), 0);
    }

    void Start() {
        port = test::FreePort();
        image = test::ServingImage(port);
        CopyText(image.SenderExportParameters.fileName, "");
        CopyText(image.ReceiverExportParameters.fileName, context.file("results.txt"));
        FileReceivingOptions options;
        options.timings = test::FastTimings();
        options.ownFolders = {own.path()};
        server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
        server->SetProgress(&progress);
        server->Start();
        ASSERT_TRUE(test::WaitListening(port, false));
    }

    test::TempDir context;
    test::TempDir own;
    test::TempDir outside;
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window;
    int port = 0;
    std::unique_ptr<FileReceivingThread> server;
};

// A peer gets the program's own folder with the folders below it and, of the context, exactly the
// files it names, enabled or not, by whatever path of the user's reaches them; nothing beside them
// or below their folders.
TEST_F(ServedFolders, APeerGetsTheOwnFolderAndExactlyTheFilesTheContextNames) {
    // A home folder with a statistics file in it, and what a home folder holds beside it.
    const std::string stats = context.file("stats.txt");
    test::WriteFile(stats, "stats");
    test::WriteFile(context.file("notes.txt"), "notes");
    test::WriteFile(context.file(".hidden"), "hidden");
    test::WriteFile(context.file("rx.bin"), "received");
    std::filesystem::create_directories(context.file(".ssh"));
    test::WriteFile(context.file(".ssh/id_ed25519"), "private key");
    ASSERT_EQ(::chmod(context.file(".ssh/id_ed25519").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(".ssh/id_ed25519", context.file("key").c_str()), 0);
    test::WriteFile(outside.file("echo.bin"), "echo");
    std::filesystem::create_directories(own.file("deep"));
    test::WriteFile(own.file("deep/deeper.txt"), "own deeper");
    // A bare name is that name in the working folder, which the test processes share.
    const std::string tag = std::filesystem::path(context.path()).filename().string();
    const std::string bare = "recv-" + tag + ".txt";
    const std::string work = std::filesystem::current_path().string();
    const Removed bareFile{work + "/" + bare};
    const Removed otherFile{work + "/other-" + tag + ".txt"};
    test::WriteFile(bareFile.path, "bare");
    test::WriteFile(otherFile.path, "other");
    // The user's own links: to the home folder, to the statistics file, to the working folder.
    ASSERT_EQ(::symlink(context.path().c_str(), outside.file("mine").c_str()), 0);
    ASSERT_EQ(::symlink(stats.c_str(), outside.file("stats-link").c_str()), 0);
    ASSERT_EQ(::symlink(work.c_str(), outside.file("work").c_str()), 0);
    // A second name of the statistics file in /tmp; on another file system, a folder as /tmp is.
    Removed second{"/tmp/ondara-second-" + tag};
    if (::link(stats.c_str(), second.path.c_str()) != 0) {
        ASSERT_EQ(::mkdir(context.file("tmp").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(context.file("tmp").c_str(), 01777), 0);
        second.path = context.file("tmp/second");
        ASSERT_EQ(::link(stats.c_str(), second.path.c_str()), 0);
    }

    Start();
    CopyText(image.SenderExportParameters.fileName, stats);
    image.SenderExportParameters.enabled = 0;
    CopyText(image.ReceiverExportParameters.fileName, bare);
    image.ReceiverExportParameters.enabled = 1;
    CopyText(image.ReceiverCnx[4].destinationFile, context.file("rx.bin"));
    CopyText(image.SenderCnx[1].destinationFile, outside.file("echo.bin"));
    server->RefreshContextFiles();

    const std::string outsideName = std::filesystem::path(outside.path()).filename().string();
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        // Each named file, by its full path and by other paths of the user's to it.
        {stats, "stats"},
        {outside.file("mine/stats.txt"), "stats"},
        {outside.file("stats-link"), "stats"},
        {context.file("sub/../stats.txt"), "stats"},
        {bare, "bare"},
        {bareFile.path, "bare"},
        {outside.file("work/") + bare, "bare"},
        {context.file("rx.bin"), "received"},
        {outside.file("echo.bin"), "echo"},
        // The own folder and the folders below it.
        {own.file("own.txt"), "own"},
        {own.file("deep/deeper.txt"), "own deeper"},
        // Beside and below the named files.
        {context.file("notes.txt"), kRefused},
        {outside.file("mine/notes.txt"), kRefused},
        {context.file(".hidden"), kRefused},
        {context.file("sub/deeper.txt"), kRefused},
        {context.file(".ssh/id_ed25519"), kRefused},
        {context.file("key"), kRefused},
        {context.path(), kRefused},
        {context.file("results.txt"), kRefused},
        {otherFile.path, kRefused},
        {"other-" + tag + ".txt", kRefused},
        {outside.file("secret.txt"), kRefused},
        {context.file("../") + outsideName + "/secret.txt", kRefused},
        {context.file("link.txt"), kRefused},
        {context.file("door/secret.txt"), kRefused},
        {second.path, kRefused},
        // The system's files.
        {"/etc/passwd", kRefused},
        {"/proc/self/status", kRefused},
        {"/sys/kernel/ostype", kRefused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fetch(port, c.path), c.expected) << c.path;
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// Each request looks the context's names up anew: a file named later, or made after the context
// named it, is served, one no longer named is not.
TEST_F(ServedFolders, ContextFilesFollowTheContext) {
    test::WriteFile(outside.file("received.bin"), "received");
    Start();
    EXPECT_EQ(Fetch(port, outside.file("received.bin")), kRefused);
    CopyText(image.ReceiverCnx[4].destinationFile, outside.file("received.bin"));
    server->RefreshContextFiles();
    EXPECT_EQ(Fetch(port, outside.file("received.bin")), "received");
    EXPECT_EQ(Fetch(port, outside.file("secret.txt")), kRefused);

    CopyText(image.ReceiverCnx[4].destinationFile, outside.file("later.bin"));
    server->RefreshContextFiles();
    EXPECT_EQ(Fetch(port, outside.file("later.bin")), kRefused);
    test::WriteFile(outside.file("later.bin"), "later");
    EXPECT_EQ(Fetch(port, outside.file("later.bin")), "later");
    EXPECT_EQ(Fetch(port, outside.file("received.bin")), kRefused);

    // A file the context names at the root is not served, as the root never is.
    if (::geteuid() == 0) {
        const std::string name = "ondara-served-" + std::filesystem::path(outside.path()).filename().string();
        const Removed atRoot{"/" + name};
        test::WriteFile(atRoot.path, "at the root");
        CopyText(image.ReceiverCnx[4].destinationFile, atRoot.path);
        server->RefreshContextFiles();
        EXPECT_EQ(Fetch(port, atRoot.path), kRefused);
    }
    EXPECT_EQ(Fetch(port, "/etc/hostname"), kRefused);
}

// A named file is the file the resolver reaches: one behind another user's link in a sticky,
// world-writable folder (as /tmp is) is not served, neither by its own path nor through the link;
// one behind our own link there is.
TEST_F(ServedFolders, AFileBehindAnotherUsersLinkInASharedFolderIsNotServed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's link can only be made as root";
    }
    const std::string shared = context.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    Start();
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "our own link");
        ::unlink((shared + "/exports").c_str());
        if (!theirs) {
            ASSERT_EQ(::symlink(outside.path().c_str(), (shared + "/exports").c_str()), 0);
        } else if (!test::MakeLinkAs(65534, shared, "exports", outside.path())) {
            GTEST_SKIP() << "no second uid (65534) to switch to";
        }
        CopyText(image.SenderExportParameters.fileName, shared + "/exports/secret.txt");
        server->RefreshContextFiles();

        const std::string expected = theirs ? kRefused : "secret";
        EXPECT_EQ(Fetch(port, outside.file("secret.txt")), expected);
        EXPECT_EQ(Fetch(port, shared + "/exports/secret.txt"), expected);
        EXPECT_EQ(Fetch(port, context.file("results.txt")), "results");
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

// In a folder that others than its owner may write (as /tmp is, a group's folder, sticky or not) a
// file is served only under its single name, whatever fs.protected_hardlinks says: a second name
// there may be anyone's link to a private file they could not read. A context naming such a name
// serves that file under none of its names. In a folder only its owner may write a second name is
// served as before.
TEST_F(ServedFolders, AFileWithASecondNameInAFolderOthersMayWriteIsNotServed) {
    const std::string shared = context.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    const std::string secret = outside.file("secret.txt");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    test::WriteFile(shared + "/mine.txt", "mine");
    ASSERT_EQ(::link(secret.c_str(), (shared + "/link.txt").c_str()), 0);
    ASSERT_EQ(::link(secret.c_str(), context.file("second.txt").c_str()), 0);
    test::WriteFile(outside.file("own-original.txt"), "own second");
    ASSERT_EQ(::link(outside.file("own-original.txt").c_str(), own.file("own-second.txt").c_str()), 0);
    Start();
    CopyText(image.SenderExportParameters.fileName, shared + "/link.txt");
    CopyText(image.SenderCnx[0].destinationFile, shared + "/mine.txt");
    server->RefreshContextFiles();
    const struct {
        mode_t mode;
        bool othersMayWrite;
    } folders[] = {{01777, true}, {01770, true},  {0777, true}, {0770, true},
                   {0757, true},  {01755, false}, {0755, false}};
    for (const auto& folder : folders) {
        SCOPED_TRACE(testing::Message() << std::oct << folder.mode);
        ASSERT_EQ(::chmod(shared.c_str(), folder.mode), 0);
        const std::string linked = folder.othersMayWrite ? kRefused : "secret";
        EXPECT_EQ(Fetch(port, shared + "/link.txt"), linked);
        EXPECT_EQ(Fetch(port, context.file("second.txt")), linked);
        EXPECT_EQ(Fetch(port, secret), linked);
        EXPECT_EQ(Fetch(port, shared + "/mine.txt"), "mine");
        EXPECT_EQ(Fetch(port, own.file("own-second.txt")), "own second");
    }
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST(ServedFilesOfAContext, AreTheExportAndReceivedDataFilesEachOnce) {
    auto image = std::make_unique<ContextImage>();
    *image = ContextImage{};
    CopyText(image->SenderExportParameters.fileName, "/data/exports/sender.txt");
    CopyText(image->ReceiverExportParameters.fileName, "receiver.txt");
    CopyText(image->SenderCnx[2].destinationFile, "/data/echoes/cnx3.bin");
    CopyText(image->ReceiverCnx[0].destinationFile, "/data/exports/rx.bin");
    CopyText(image->ReceiverCnx[1].destinationFile, " ");
    CopyText(image->ReceiverCnx[2].destinationFile, "receiver.txt");
    EXPECT_EQ(ContextServedFiles(*image),
              (std::vector<std::string>{"/data/exports/sender.txt", "receiver.txt", "/data/echoes/cnx3.bin",
                                        "/data/exports/rx.bin"}));
}

TEST(FollowContextPort, ServingMovesToTheLoadedPort) {
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    test::TempDir dir;
    const int first = test::FreePort();
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    image = test::ServingImage(first);
    MainSettings settings;
    test::FakeMainWindow window;
    FileReceivingOptions options = test::ServingOptions();
    options.ipv6Available = [] { return test::IPv6LoopbackUsable(); };
    FileReceivingThread server(state, settings, window, test::OwnRights(), options);
    server.SetProgress(&progress);
    server.StartOrFollowContext(); // stopped: starts on the context's port
    ASSERT_TRUE(test::WaitListening(first, false));
    EXPECT_EQ(server.ServingPort(), first);

    const int second = test::FreePort();
    image.fileTransferPort = second;
    server.StartOrFollowContext();
    ASSERT_TRUE(test::WaitListening(second, false));
    if (test::IPv6LoopbackUsable()) {
        EXPECT_TRUE(test::WaitListening(second, true));
    }
    EXPECT_TRUE(test::Eventually([&] { return !RawClient(first).Connected(); }));
    EXPECT_EQ(server.ServingPort(), second);
    test::WriteFile(dir.file("f"), "moved");
    EXPECT_EQ(Fetch(second, dir.file("f")), "moved");

    // While a connection is served, the move waits for its end. The fetch's own session may still
    // be closing, so the holder connects only once the server listens again.
    const int third = test::FreePort();
    ASSERT_TRUE(test::Eventually([&] { return server.FileReceivingState() == kServingListening; }));
    {
        RawClient holder(second);
        ASSERT_TRUE(holder.Connected());
        ASSERT_TRUE(test::Eventually([&] { return server.FileReceivingState() == kServingConnection; }));
        image.fileTransferPort = third;
        server.StartOrFollowContext();
        EXPECT_EQ(server.FileReceivingState(), kServingConnection);
        EXPECT_FALSE(RawClient(third).Connected());
    }
    ASSERT_TRUE(test::WaitListening(third, false));
    EXPECT_EQ(Fetch(third, dir.file("f")), "moved");

    // Stopped serving starts again on the port loaded last.
    ASSERT_TRUE(server.RequestStopAndWait());
    const int fourth = test::FreePort();
    image.fileTransferPort = fourth;
    server.StartOrFollowContext();
    ASSERT_TRUE(test::WaitListening(fourth, false));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST(FollowContextPort, APortInUseIsLeftForTheNextLoadedPort) {
    test::RecordingPrompt prompt;
    const int taken = test::FreePort();
    const int holder = test::HoldPort(taken);
    ASSERT_GE(holder, 0);
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    image = test::ServingImage(taken);
    MainSettings settings;
    test::FakeMainWindow window;
    FileReceivingOptions options;
    options.timings = test::FastTimings();
    FileReceivingThread server(state, settings, window, test::OwnRights(), options);
    server.SetQuietStartup(true);
    server.Start();
    ASSERT_TRUE(test::Eventually([&] { return server.FileReceivingState() == kServingStopped; }));
    const int free = test::FreePort();
    image.fileTransferPort = free;
    server.StartOrFollowContext();
    EXPECT_TRUE(test::WaitListening(free, false));
    ::close(holder);
}

} // namespace
} // namespace ondara
