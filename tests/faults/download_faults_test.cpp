/*
 * Breaks file transfers over loopback in three ways: the serving side resets, the downloading side
 * resets, or the local file may not grow further. The fixture starts a real server on a free port
 * for each test, and its download helper can be aimed at that server or at a fake peer. After each
 * fault the tests check the boxes shown and the files on disk, and a normal download must then
 * succeed.
 */
#include "main_program/remote/file_download_thread.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/resources/strings.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ondara {
namespace {

// 3145728 bytes, well above both the 64 KiB the fake peer sends and the 256 KiB file size limit,
// so each fault strikes in the middle of the data.
constexpr std::size_t kFileSize = 3 * 1024 * 1024;

// With a zero linger the close that follows sends an RST instead of a FIN.
void ResetOnClose(int fd) {
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
}

class DownloadFaults : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(served, test::Pattern(kFileSize));
        const int port = test::FreePort();
        // This writes into state through the reference, so it comes before the server is built on
        // state and started.
        image = test::ServingImage(port);
        FileReceivingOptions options = test::ServingOptions();
        server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
        server->SetProgress(&progress);
        server->Start();
        ASSERT_TRUE(test::WaitListening(port, false));
        serverPort = port;
    }

    FileDownloadParameters Parameters(int port) const {
        FileDownloadParameters p;
        p.localFile = destination;
        p.remoteFile = served;
        p.port = port;
        p.host = "127.0.0.1";
        return p;
    }

    // One download to its end (bounded); true when it succeeded.
    bool Download(int port) {
        // Declared before the downloader so that it outlives the thread reporting to it.
        test::RecordingView view;
        FileDownloadOptions options;
        options.timings = test::FastTimings();
        FileDownloadThread downloader(options);
        EXPECT_TRUE(downloader.Start(Parameters(port), &view));
        EXPECT_TRUE(test::Eventually([&] { return view.Has("ended"); }));
        downloader.Join();
        return downloader.DownloadSucceeded();
    }

    test::TempDir remote;
    test::TempDir local;
    std::string served = remote.file("served.bin");
    std::string destination = local.file("dest.bin");
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window;
    std::unique_ptr<FileReceivingThread> server;
    int serverPort = 0;
};

TEST_F(DownloadFaults, ServerResetDuringTheDataLeavesTheDestinationUntouched) {
    test::WriteFile(destination, "previous");
    {
        test::FakeServer peer([](int fd) {
            char request[sizeof(FileTransferRequest)];
            pollfd p{fd, POLLIN, 0};
            // Waits up to 5000 ms and takes the request whole, so the reset falls in the data and
            // not in the request.
            if (poll(&p, 1, 5000) != 1 || recv(fd, request, sizeof(request), MSG_WAITALL) <= 0) {
                return;
            }
            // The answer carries the full size of 3145728 bytes, yet only the first 65536 follow
            // it.
            const std::string start = test::Answer(2, 0, kFileSize) + test::Pattern(64 * 1024);
            send(fd, start.data(), start.size(), MSG_NOSIGNAL);
            ResetOnClose(fd);
        });
        EXPECT_FALSE(Download(peer.Port()));
    }
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(129)});
    EXPECT_EQ(test::ReadFile(destination), "previous");
    // The listing would show a partial or temporary file left beside the destination.
    EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"dest.bin"});

    // The next download works and replaces the destination whole.
    EXPECT_TRUE(Download(serverPort));
    EXPECT_EQ(test::ReadFile(destination), test::Pattern(kFileSize));
    EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"dest.bin"});
}

TEST_F(DownloadFaults, DownloaderResetDuringTheDataLeavesTheServerServing) {
    {
        test::RawClient client(serverPort);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(test::Request(served)));
        std::string start;
        // Reading 1000 bytes past the answer proves that file data is already flowing when the
        // reset comes.
        ASSERT_TRUE(client.ReadExact(&start, sizeof(FileTransferAnswer) + 1000));
        EXPECT_EQ(start.substr(0, sizeof(FileTransferAnswer)), test::Answer(2, 0, kFileSize));
        client.Reset();
    }
    // The serving thread drops that call and takes the next one.
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));
    EXPECT_TRUE(Download(serverPort));
    EXPECT_EQ(test::ReadFile(destination), test::Pattern(kFileSize));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(143)}); // the success box only
    EXPECT_EQ(test::ReadFile(served), test::Pattern(kFileSize));          // the served file is only read
    EXPECT_TRUE(server->Stop(true));
}

TEST_F(DownloadFaults, FullDiskFailsTheDownloadAndKeepsThePreviousFile) {
    test::WriteFile(destination, "previous");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored the write fails with EFBIG instead.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, to a twelfth of the file, so it can be raised again without
    // privileges. It binds the whole process, but the served file was already written in SetUp.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Held in a variable so that the limit and the signal handler are restored before the result
    // is checked.
    const bool succeeded = Download(serverPort);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(142)});
    EXPECT_EQ(test::ReadFile(destination), "previous");
    EXPECT_EQ(test::FolderEntries(local.path()), std::vector<std::string>{"dest.bin"});

    EXPECT_TRUE(Download(serverPort));
    EXPECT_TRUE(test::ReadFile(destination) == test::Pattern(kFileSize));
}

} // namespace
} // namespace ondara
