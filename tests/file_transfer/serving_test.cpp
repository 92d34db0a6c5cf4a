/*
 * Runs a real FileReceivingThread on a free loopback port and talks to it over raw sockets,
 * checking the bytes on the wire, the progress calls, the prompts and the serving state. A good
 * exchange is a request holding a command byte and a path, an 8-byte answer, the file's data, one
 * acknowledgement byte from the client, and then the server's close. The server works on its own
 * thread, so tests poll with Eventually or WaitListening before they check state that a socket
 * read does not already order. Most tests put a port into the shared context image before the
 * thread is built and started; several finish with a good download to show that a bad peer did not
 * stop the serving.
 */
#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/settings.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/resources/strings.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using test::RawClient;

// Shared fixture: the server is built on references to the state, settings and window here and is
// given a pointer to progress, so these members must outlive it.
class Serving : public ::testing::Test {
protected:
    // The port goes into the context image before the thread is built and started. On return the
    // IPv4 listener answers, and the IPv6 one too where that loopback works, so a client can
    // connect without retrying. An ASSERT here leaves just this helper: the test body would still
    // carry on after a failure.
    void StartServer(FileTransferTimings timings = test::FastTimings(), bool withProgress = true) {
        port = test::FreePort();
        ASSERT_NE(port, 0);
        image = test::ServingImage(port);
        FileReceivingOptions options = test::ServingOptions(timings);
        // The server gets the same IPv6 answer as the wait below; if the two disagreed, the wait
        // could look for a listener that was not opened.
        options.ipv6Available = [] { return test::IPv6LoopbackUsable(); };
        server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
        if (withProgress) {
            server->SetProgress(&progress);
        }
        server->Start();
        ASSERT_TRUE(test::WaitListening(port, false));
        if (test::IPv6LoopbackUsable()) {
            ASSERT_TRUE(test::WaitListening(port, true));
        }
    }
    // Destroys the server while the window, progress recorder and temporary folder still exist.
    // This also covers tests that left early through a failed ASSERT.
    void TearDown() override { server.reset(); }

    // A whole good exchange; returns the data bytes.
    std::string Download(const std::string& path, std::uint32_t size) {
        // The checks are EXPECT because gtest's ASSERT needs a void function, and this one returns
        // the data. After the acknowledgement byte 3 it reads until the server closes, so surplus
        // bytes after the announced size fail the test, and the connection is over when the data
        // is returned.
        RawClient client(port);
        EXPECT_TRUE(client.Connected());
        EXPECT_TRUE(client.Send(test::Request(path)));
        std::string answer, data, rest;
        EXPECT_TRUE(client.ReadExact(&answer, 8));
        EXPECT_EQ(answer, test::Answer(2, 0, size));
        EXPECT_TRUE(client.ReadExact(&data, size));
        const char ack = 3;
        EXPECT_TRUE(client.Send(&ack, 1));
        EXPECT_TRUE(client.ReadToEnd(&rest));
        EXPECT_TRUE(rest.empty());
        return data;
    }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    ContextState state;
    // An alias into state, not a copy: assigning to image changes the context of the state that
    // the server was given.
    ContextImage& image = state.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window; // up and ready
    int port = 0;
    // Declared last, so it is destroyed first even without TearDown, before the members it refers
    // to.
    std::unique_ptr<FileReceivingThread> server;
};

struct SizeCase {
    std::uint32_t size;
    // For 20000 bytes the field reads 20000, then 20000 - 8192 = 11808, then 11808 - 8192 = 3616,
    // and 0 after the last, shorter block.
    std::vector<std::string> remaining; // the field after the answer and after each block
};

// Joins the fixture with a parameter so that TEST_P can use both. Each parameter type gets its own
// class, which leaves Serving itself free for the plain TEST_F tests.
class ServingSizes : public Serving, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ServingSizes, SendsTheFileInBlocksAndShowsTheProgress) {
    StartServer();
    const std::string content = test::Pattern(GetParam().size);
    const std::string path = dir.file("served.bin");
    test::WriteFile(path, content);

    EXPECT_EQ(Download(path, GetParam().size), content);

    // The client can see the close before the server's thread has finished its progress calls, so
    // the test waits for the hide before it reads the recorded list.
    ASSERT_TRUE(test::Eventually([&] { return progress.Count("hide") >= 1; }));
    EXPECT_EQ(progress.Calls().front().first, "clear");
    EXPECT_EQ(progress.Count("show"), 1);
    // Whole lists are compared here and below, so a field set twice fails as surely as a wrong
    // value.
    EXPECT_EQ(progress.Values(ServingField::Port), std::vector<std::string>{std::to_string(port)});
    EXPECT_EQ(progress.Values(ServingField::RemoteAddress), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(progress.Values(ServingField::FileName), std::vector<std::string>{path});
    EXPECT_EQ(progress.Values(ServingField::VolumeToSend),
              std::vector<std::string>{std::to_string(GetParam().size)});
    EXPECT_EQ(progress.Values(ServingField::RemainingVolume), GetParam().remaining);
    // The state goes back to listening once the connection is done; this may lag behind the
    // client's view, hence the polling.
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));
    EXPECT_TRUE(prompt.Texts().empty());
}

// The sizes sit around the 8192-byte block. An empty file shows a single 0 and sends no block;
// 8193 leaves a last block of one byte; 3 * 8192 ends exactly on a block edge and must not add an
// empty block with a second 0.
INSTANTIATE_TEST_SUITE_P(Sizes, ServingSizes,
                         ::testing::Values(SizeCase{0, {"0"}}, SizeCase{1, {"1", "0"}},
                                           SizeCase{8193, {"8193", "1", "0"}},
                                           SizeCase{3 * 8192, {"24576", "16384", "8192", "0"}},
                                           SizeCase{20000, {"20000", "11808", "3616", "0"}}));

// Requests of the right length whose path cannot be served. Unlike the malformed requests further
// down, these do get an answer.
enum class BadPath { Missing, Folder, Fifo, NoZeroByte };

class ServingRefusals : public Serving, public ::testing::WithParamInterface<BadPath> {};

TEST_P(ServingRefusals, AnswersCannotOpenAndGoesOnServing) {
    StartServer();
    std::string request;
    switch (GetParam()) {
    case BadPath::Missing:
        request = test::Request(dir.file("missing"));
        break;
    case BadPath::Folder:
        request = test::Request(dir.path());
        break;
    case BadPath::Fifo:
        // Opening a FIFO for reading normally blocks until a writer comes. None comes here, so a
        // server that opened it that way would hang instead of answering.
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        request = test::Request(dir.file("fifo"));
        break;
    case BadPath::NoZeroByte:
        // One command byte and 260 path bytes make 261 bytes, with no zero byte to end the path.
        request = std::string(1, '\1') + std::string(260, 'a');
        break;
    }
    {
        RawClient client(port);
        ASSERT_TRUE(client.Send(request));
        std::string bytes;
        ASSERT_TRUE(client.ReadToEnd(&bytes));
        // The length 8 is given because the literal holds zero bytes, at the first of which a
        // plain C string would end. ReadToEnd also shows that the server closes after this answer
        // without waiting for an acknowledgement.
        EXPECT_EQ(bytes, std::string("\x02\xFF\0\0\0\0\0\0", 8));
    }
    // Checked before the good download below, which sets both fields itself. A refused request
    // shows its file name once but no volume, as no file was opened.
    EXPECT_TRUE(progress.Values(ServingField::VolumeToSend).empty());
    EXPECT_EQ(progress.Values(ServingField::FileName).size(), 1u);

    // The same server must take the next caller after the refusal.
    const std::string path = dir.file("good");
    test::WriteFile(path, "next peer");
    EXPECT_EQ(Download(path, 9), "next peer");
}

INSTANTIATE_TEST_SUITE_P(Paths, ServingRefusals,
                         ::testing::Values(BadPath::Missing, BadPath::Folder, BadPath::Fifo,
                                           BadPath::NoZeroByte));

struct BadRequest {
    const char* name;
    // Gets a correct request and sends its own damaged form of it, or nothing at all.
    std::function<void(RawClient&, const std::string& good)> send;
};

class ServingBadRequests : public Serving, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(ServingBadRequests, ClosesWithoutAnswerAndServesTheNextPeer) {
    FileTransferTimings timings = test::FastTimings();
    // The silent client keeps its socket open and sends nothing, so the server's own timeout has
    // to end that connection. A short one keeps the test quick.
    timings.timeoutMs = 300;
    StartServer(timings);
    const std::string path = dir.file("file");
    test::WriteFile(path, "content");
    {
        RawClient client(port);
        GetParam().send(client, test::Request(path));
        std::string bytes;
        // The client does not close first, so reaching the end means that the server closed, and
        // the empty result means that it sent no answer before.
        EXPECT_TRUE(client.ReadToEnd(&bytes));
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));
    EXPECT_EQ(Download(path, 7), "content");
}

// The cases are one byte missing, one byte too many, a command byte of 5 in place of the right
// one, a first piece of 100 bytes, and silence. The last argument names each test after its case;
// gtest wants such names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServingBadRequests,
    ::testing::Values(
        BadRequest{"Short", [](RawClient& c, const std::string& good) { c.Send(good.substr(0, 260)); }},
        BadRequest{"Long", [](RawClient& c, const std::string& good) { c.Send(good + "x"); }},
        BadRequest{"Command", [](RawClient& c,
                                 const std::string& good) { c.Send(std::string(1, '\5') + good.substr(1)); }},
        // The first piece is read alone: the server closes before the rest is sent.
        BadRequest{"Split", [](RawClient& c, const std::string& good) { c.Send(good.substr(0, 100)); }},
        BadRequest{"Silent", [](RawClient&, const std::string&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Serving, PeerResetDuringTheTransferEndsTheConnection) {
    FileTransferTimings timings = test::FastTimings();
    timings.timeoutMs = 500;
    StartServer(timings);
    const std::string path = dir.file("big");
    // 8 << 20 is 8388608 bytes, or 1024 blocks of 8192. The client reads just the answer and the
    // first block, so the transfer is far from finished when the connection is reset.
    test::WriteFile(path, test::Pattern(8 << 20));
    {
        RawClient client(port);
        ASSERT_TRUE(client.Send(test::Request(path)));
        std::string some;
        ASSERT_TRUE(client.ReadExact(&some, 8 + 8192));
        client.Reset();
    }
    // The failed send must bring the thread back to listening; the small download then proves that
    // it still serves.
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));
    test::WriteFile(dir.file("small"), "ok");
    EXPECT_EQ(Download(dir.file("small"), 2), "ok");
}

TEST_F(Serving, NegativeAckClosesAtOnceAndPositiveAckHoldsTheConnection) {
    FileTransferTimings timings = test::FastTimings();
    // A pause this long tells the two acknowledgements apart: a close that comes soon cannot have
    // waited for it.
    timings.positiveAckPauseMs = 60000;
    StartServer(timings);
    test::WriteFile(dir.file("f"), "abc");
    {
        RawClient client(port);
        ASSERT_TRUE(client.Send(test::Request(dir.file("f"))));
        std::string bytes;
        // 11 bytes are the 8-byte answer and the 3 bytes of "abc". Reading them all first means
        // the acknowledgement is sent after the data has arrived.
        ASSERT_TRUE(client.ReadExact(&bytes, 11));
        ASSERT_TRUE(client.Send("\4"));
        EXPECT_TRUE(client.ReadToEnd(&bytes)); // well before the 60 s pause
    }
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));

    RawClient client(port);
    ASSERT_TRUE(client.Send(test::Request(dir.file("f"))));
    std::string bytes;
    ASSERT_TRUE(client.ReadExact(&bytes, 11));
    ASSERT_TRUE(client.Send("\3"));
    // Gives the server time to read the acknowledgement. If a positive one closed at once, the
    // state would be back to listening after these 300 ms.
    usleep(300000);
    EXPECT_EQ(server->FileReceivingState(), kServingConnection);
    EXPECT_FALSE(server->Stop(false)); // a served transfer refuses at once, without a box
    EXPECT_TRUE(prompt.Texts().empty());
    server.reset(); // shut-down still ends the pause
}

struct AckCase {
    // The single byte that the client sends after the data; the other field is text that must then
    // appear in the trace.
    char ack;
    const char* trace;
};

class ServingAcks : public Serving, public ::testing::WithParamInterface<AckCase> {};

TEST_P(ServingAcks, TracesTheAcknowledgement) {
    const std::string traceFile = dir.file("trace.log");
    {
        // Tracing opens before the server starts, or the thread's starting line would be missing
        // from the file.
        const test::TraceToFile tracing(traceFile, kTraceGeneral | kTraceThreads | kTraceSocketOptions);
        ASSERT_TRUE(tracing.Opened());
        StartServer();
        test::WriteFile(dir.file("f"), "abc");
        {
            RawClient client(port);
            ASSERT_TRUE(client.Send(test::Request(dir.file("f"))));
            std::string bytes;
            ASSERT_TRUE(client.ReadExact(&bytes, 11));
            ASSERT_TRUE(client.Send(&GetParam().ack, 1));
            EXPECT_TRUE(client.ReadToEnd(&bytes));
        }
        // Ends the server while tracing is still open, so that the thread's ending line reaches
        // the file. The file is read after the tracing object is gone.
        server.reset();
    }
    const std::string trace = test::ReadFile(traceFile);
    // Looks for each text anywhere in the trace; their order is not checked.
    for (const char* line : {"Starting File receiving thread", "Ondr:IN FT Incoming call accepted",
                             GetParam().trace, "Ending receiver thread File Transfer"}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Acks, ServingAcks,
    ::testing::Values(AckCase{3,
                              "Ondr:IN File transfer Ack positive received. File transferred successfully"},
                      AckCase{4, "Ondr:IN File transfer Ack negative"},
                      AckCase{9, "Ondr:IN File transfer command code 9 unknown"}));

TEST_F(Serving, SecondCallerWaitsForTheFirstConnectionToClose) {
    StartServer();
    test::WriteFile(dir.file("a"), "first");
    test::WriteFile(dir.file("b"), "second");
    RawClient first(port);
    ASSERT_TRUE(first.Send(test::Request(dir.file("a"))));
    std::string bytes;
    ASSERT_TRUE(first.ReadExact(&bytes, 8 + 5));

    // The second caller connects and sends its request while the first connection is still open.
    // The system can complete the connection and hold the bytes before the server accepts it, so
    // success here does not mean that it is being served.
    RawClient second(port);
    ASSERT_TRUE(second.Connected());
    ASSERT_TRUE(second.Send(test::Request(dir.file("b"))));
    ASSERT_TRUE(first.Send("\3"));
    EXPECT_TRUE(first.ReadToEnd(&bytes));
    std::string answer;
    ASSERT_TRUE(second.ReadExact(&answer, 8 + 6));
    EXPECT_EQ(answer.substr(8), "second");
    // Two names in this order show that the second request was taken up after the first.
    EXPECT_EQ(progress.Values(ServingField::FileName),
              (std::vector<std::string>{dir.file("a"), dir.file("b")}));
}

TEST_F(Serving, ServesIPv6CallersWithTheirAddress) {
    if (!test::IPv6LoopbackUsable()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    StartServer();
    test::WriteFile(dir.file("f"), "six");
    // The second argument makes the client call over IPv6; the other clients here use the IPv4
    // default.
    RawClient client(port, true);
    ASSERT_TRUE(client.Send(test::Request(dir.file("f"))));
    std::string bytes;
    ASSERT_TRUE(client.ReadExact(&bytes, 11));
    EXPECT_EQ(bytes.substr(8), "six");
    EXPECT_EQ(progress.Values(ServingField::RemoteAddress),
              std::vector<std::string>{FormatIPv6(in6addr_loopback.s6_addr)});
}

TEST_F(Serving, StopWhileListeningEndsTheThreadAndStartServesAgain) {
    StartServer();
    EXPECT_TRUE(server->Stop(false));
    // Checked without polling: when Stop returns true for a listening server, the state must
    // already be stopped.
    EXPECT_EQ(server->FileReceivingState(), kServingStopped);
    EXPECT_FALSE(RawClient(port).Connected());
    // The same object is started again, so stopping must leave it able to open its port a second
    // time.
    server->Start();
    ASSERT_TRUE(test::WaitListening(port, false));
    test::WriteFile(dir.file("f"), "again");
    EXPECT_EQ(Download(dir.file("f"), 5), "again");
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(Serving, StopBeforeTheGuiIsReadyDoesNothing) {
    port = test::FreePort();
    image = test::ServingImage(port);
    // Set to the opposite of what the option below answers, so the later check can tell that the
    // start overwrote it.
    state.ipv6Available = true;
    FileReceivingOptions options = test::ServingOptions();
    options.ipv6Available = [] { return false; };
    window.guiReady = false;
    server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
    server->Start();
    ASSERT_TRUE(test::WaitListening(port, false));
    EXPECT_FALSE(state.ipv6Available); // the start's answer
    // Stop reports success although it stopped nothing. The next two checks show that no stop
    // request was left behind and that the thread still listens.
    EXPECT_TRUE(server->Stop(false));
    EXPECT_FALSE(server->FileReceivingStopRequest());
    EXPECT_EQ(server->FileReceivingState(), kServingListening);

    // The readiness check stops it once the window is up.
    window.guiReady = true;
    // Makes the call through the FileServingServices interface, and this time the thread does
    // stop.
    FileServingServices& serving = *server;
    EXPECT_TRUE(serving.StopFileReceivingThread(true));
    EXPECT_EQ(serving.FileReceivingState(), kServingStopped);
}

TEST_F(Serving, CallerBeforeTheWindowExistsIsClosedAndLaterCallersServed) {
    port = test::FreePort();
    image = test::ServingImage(port);
    FileReceivingOptions options = test::ServingOptions();
    server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
    // Started without SetProgress, so a caller can arrive while the server has no progress window
    // to show.
    server->Start();
    ASSERT_TRUE(test::WaitListening(port, false));
    test::WriteFile(dir.file("f"), "late");
    {
        RawClient early(port);
        ASSERT_TRUE(early.Send(test::Request(dir.file("f"))));
        std::string bytes;
        EXPECT_TRUE(early.ReadToEnd(&bytes));
        EXPECT_TRUE(bytes.empty());
    }
    // Handed over while the thread is already running; the next caller must be served without a
    // restart.
    server->SetProgress(&progress);
    EXPECT_EQ(Download(dir.file("f"), 4), "late");
}

TEST_F(Serving, WindowThatNeverAppearsClosesTheCall) {
    // Here the progress object is set but reports no window. The call is closed without an answer,
    // and show is not called.
    progress.hasWindow = false;
    StartServer();
    test::WriteFile(dir.file("f"), "x");
    RawClient client(port);
    ASSERT_TRUE(client.Send(test::Request(dir.file("f"))));
    std::string bytes;
    EXPECT_TRUE(client.ReadToEnd(&bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(progress.Count("show"), 0);
}

struct PortInUseCase {
    bool quiet;
    std::uint32_t multipleInstance;
    // Whether a message is expected. Quiet start-up suppresses it, and so does a multiple-instance
    // setting of 1; the thread ends in all three cases.
    bool box;
};

class ServingPortInUse : public Serving, public ::testing::WithParamInterface<PortInUseCase> {};

TEST_P(ServingPortInUse, EndsTheThreadAndTellsOnlyWhenAllowed) {
    port = test::FreePort();
    // The port is held before the server starts and let go after the thread has stopped, so it
    // cannot come free during the attempt.
    const int holder = test::HoldPort(port);
    ASSERT_GE(holder, 0);

    settings.enableMultipleInstance = GetParam().multipleInstance;
    image = test::ServingImage(port);
    FileReceivingOptions options = test::ServingOptions();
    server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
    server->SetQuietStartup(GetParam().quiet);
    server->Start();
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingStopped; }));
    close(holder);
    // Comparing the whole list catches a repeated message as well as a missing one.
    const std::vector<std::string> expected =
        GetParam().box ? std::vector<std::string>{LoadString(144)} : std::vector<std::string>{};
    EXPECT_EQ(prompt.Texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, ServingPortInUse,
                         ::testing::Values(PortInUseCase{false, 0, true}, PortInUseCase{true, 0, false},
                                           PortInUseCase{false, 1, false}));

// A start-up on a loaded machine: the thread has not tried its port when the start-up ends. The
// start-up's end still says the port held, and only once; with the start context's port moved to
// a held one, it is that port's failure.
struct SlowStartUpCase {
    const char* name;
    // Chooses whether the server starts on the held port or on a free one. In the second case the
    // context is moved to the held port before the start-up ends.
    bool firstPortHeld;
    bool contextMovesToHeldPort;
};

class ServingSlowStartUp : public Serving, public ::testing::WithParamInterface<SlowStartUpCase> {};

TEST_P(ServingSlowStartUp, TheStartUpsEndSaysThePortInUseBeforeItReturns) {
    const int heldPort = test::FreePort();
    const int holder = test::HoldPort(heldPort);
    ASSERT_GE(holder, 0);

    port = GetParam().firstPortHeld ? heldPort : test::FreePort();
    image = test::ServingImage(port);
    FileReceivingOptions options = test::ServingOptions();
    // The delay runs on the server's thread and keeps it from trying the port for 300 ms, so that
    // EndStartUp is normally called first.
    options.ipv6Available = [] {
        usleep(300 * 1000); // the thread's first step, before it opens anything
        return false;
    };
    server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
    server->BeginStartUp();
    server->Start();
    if (GetParam().contextMovesToHeldPort) {
        image = test::ServingImage(heldPort);
        // Makes the server take up the port just written to the image, while its thread may still
        // be in the delay for the first port.
        server->StartOrFollowContext();
    }
    server->EndStartUp();
    // No polling here: the message must have been given by the time EndStartUp returns. The same
    // check after the thread has stopped shows that the thread does not give it a second time.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(144)});
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingStopped; }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(144)});
    close(holder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServingSlowStartUp,
                         ::testing::Values(SlowStartUpCase{"DefaultPortHeld", true, false},
                                           SlowStartUpCase{"StartContextPortHeld", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Serving, UnbindableIPv6ListenerServesNothing) {
    if (!test::IPv6LoopbackUsable()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    port = test::FreePort();
    const int holder = socket(AF_INET6, SOCK_STREAM, 0);
    const int one = 1;
    // Limits the holder to IPv6, so the same port number stays free for IPv4 and just the server's
    // IPv6 listener can fail.
    setsockopt(holder, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    image = test::ServingImage(port);
    FileReceivingOptions options = test::ServingOptions();
    // Claims IPv6 whatever the server would find itself, so that it has to try the held port.
    options.ipv6Available = [] { return true; };
    server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
    server->SetQuietStartup(true);
    server->Start();
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingStopped; }));
    // This client uses IPv4, whose port was free. Being refused shows that the server does not go
    // on with one listener when the other cannot be bound.
    EXPECT_FALSE(RawClient(port).Connected());
    close(holder);
}

} // namespace
} // namespace ondara
