/*
 * Exercises the trace log through its public calls and compares the exact bytes that reach a file
 * in a temporary directory, stderr or a fake event log. The debug level, clock, program and event
 * log are process-wide settings, so the fixture sets them before each test and puts them back
 * afterwards. A typical test opens the file, sets the level, traces, then reads back what follows
 * the session header. Failing writes are provoked by swapping the device behind the open
 * descriptor, and threaded tests check that lines stay whole and a failure is reported once.
 */
#include "common/trace.h"

#include "platform/event_log.h"
#include "platform/wait_delay.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

// Single-digit fields make missing zero padding visible (09:05:03-007), and day 7 against month 3
// shows the date order, 07-03-2024.
constexpr LocalTime kMorning{2024, 3, 7, 9, 5, 3, 7};

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceClock([] { return kMorning; });
        SetTraceProgram(TraceProgram::MainProgram);
        SetDebugLevel(1);
    }
    void TearDown() override {
        // Also runs after tests that opened no file or whose tracing a failed write has already
        // ended.
        CloseTraceFile();
        SetTraceClock({});
        SetTraceProgram(TraceProgram::MainProgram);
        SetDebugLevel(1);
        // A fake log is a local of the test body and is gone by now, so its pointer must not stay
        // registered for the next test.
        platform::SetEventLog(nullptr);
    }

    // Opens a fresh trace file and returns its path.
    std::string Open() {
        std::string path = m_dir.file("trace.log");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(OpenTraceFile(path));
        return path;
    }
    // Puts /dev/full behind the open trace file's descriptor: every later write fails.
    static void FailEveryWrite(const std::string& path) {
        int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        int traceFd = -1;
        // The descriptor is found by asking /proc where each number points; 0 to 2 are the
        // standard streams and are skipped.
        for (int fd = 3; fd < 1024 && traceFd < 0; ++fd) {
            char link[64];
            std::string target(4096, '\0');
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            ssize_t n = readlink(link, target.data(), target.size());
            // readlink adds no terminator, so only the n bytes it wrote are compared. The path
            // must be spelled as the kernel reports it, or no descriptor matches.
            if (n > 0 && target.substr(0, static_cast<std::size_t>(n)) == path)
                traceFd = fd;
        }
        ASSERT_GE(traceFd, 0);
        // dup2 keeps the number and changes what it refers to, so the tracing code goes on writing
        // to the same descriptor and now gets an error.
        ASSERT_GE(dup2(full, traceFd), 0);
        close(full);
    }
    // What the file holds behind the session header.
    static std::string Body(const std::string& path) {
        std::string all = test::ReadFile(path);
        // Cuts after the first line end, so it suits only files that began empty. Without any line
        // end the whole content comes back, and a broken header shows up in the comparison.
        std::size_t end = all.find("\r\n");
        return end == std::string::npos ? all : all.substr(end + 2);
    }

    test::TempDir m_dir;
};

TEST_F(TraceTest, SessionHeaderIsAppendedToExistingContent) {
    std::string path = m_dir.file("trace.log");
    test::WriteFile(path, "earlier run\r\n");
    ASSERT_TRUE(OpenTraceFile(path));
    EXPECT_TRUE(TraceFileOpen());
    EXPECT_EQ(test::ReadFile(path), "earlier run\r\n--- Starting session 07-03-2024 at 09:05:03---\r\n");
}

TEST_F(TraceTest, OpenFailureLeavesTracingClosed) {
    // The parent directory does not exist, so the file cannot be created.
    EXPECT_FALSE(OpenTraceFile(m_dir.file("missing/trace.log")));
    EXPECT_FALSE(TraceFileOpen());
}

TEST_F(TraceTest, RelativeNameResolvesAgainstWorkingDirectory) {
    std::string old(4096, '\0');
    ASSERT_NE(getcwd(old.data(), old.size()), nullptr);
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    bool opened = OpenTraceFile("ODV2_DEBUG.LOG");
    // Go back before asserting on the result: a fatal failure first would leave later tests
    // running in the temporary directory.
    ASSERT_EQ(chdir(old.c_str()), 0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(access(m_dir.file("ODV2_DEBUG.LOG").c_str(), F_OK), 0);
}

TEST_F(TraceTest, MaskAndLevelDecideWhatIsWritten) {
    struct Case {
        std::uint32_t level;
        std::uint32_t mask;
        const char* expected;
    };
    // The first two rows differ only in bit 0x100, which adds the time stamp. Without 0x10000
    // nothing reaches the file, and kTraceAlways gets through, stamp included, with no category
    // bit set.
    const Case cases[] = {
        {0x10101, kTraceGeneral, "09:05:03-007:text 42\r\n"},
        {0x10001, kTraceGeneral, "text 42\r\n"},
        {0x10001, kTraceNetwork, ""},
        {0x10000, kTraceGeneral, ""},
        {0x10000, kTraceAlways, "09:05:03-007:text 42\r\n"},
        {0x00001, kTraceGeneral, ""}, // passes the mask, but the file is not wanted
        {0x11000, kTraceThreads | kTraceNetwork, "text 42\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "level " << c.level << " mask " << c.mask);
        std::string path = Open();
        SetDebugLevel(c.level);
        Trace(c.mask, "text %d", 42);
        EXPECT_EQ(Body(path), c.expected);
        CloseTraceFile();
        // Opening appends, so a file left here would carry this row's line into the next row's
        // body.
        unlink(path.c_str());
    }
}

// A line of the start made before the file opened follows the session header, under the level of
// that moment; once the file is open such a line is written at once.
TEST_F(TraceTest, LinesHeldUntilTheFileOpensFollowTheHeader) {
    // At level 0 neither line would pass now; the level set just before opening is the one that
    // must decide.
    SetDebugLevel(0);
    // The %s must come out as typed: held text is not a format string.
    TraceWhenOpened(kTraceGeneral, "held 100%s");
    TraceWhenOpened(kTraceNetwork, "not wanted");
    SetDebugLevel(0x10001);
    const std::string path = Open();
    EXPECT_EQ(Body(path), "held 100%s\r\n");
    TraceWhenOpened(kTraceGeneral, "at once");
    EXPECT_EQ(Body(path), "held 100%s\r\nat once\r\n");
    CloseTraceFile();
    unlink(path.c_str());
    // Said once: the next file does not hold them again.
    EXPECT_EQ(Body(Open()), "");
}

TEST_F(TraceTest, LongLineIsCutAndStillEndsTheLine) {
    std::string path = Open();
    SetDebugLevel(0x10101);
    Trace(kTraceGeneral, "%s", std::string(400, 'x').c_str());
    std::string body = Body(path);
    // The limit covers the whole line: 13 characters of stamp and 2 of line end leave room for at
    // most 240 of the 400 x's.
    EXPECT_LE(body.size(), 255u);
    EXPECT_EQ(body.substr(0, 13), "09:05:03-007:");
    EXPECT_EQ(body.substr(body.size() - 3), "x\r\n");
}

TEST_F(TraceTest, LastErrorKeepsItsOwnNewline) {
    std::string path = Open();
    SetDebugLevel(0x10001);
    // Set last before the call, since anything in between could overwrite errno. EACCES is 13 on
    // Linux.
    errno = EACCES;
    TraceLastError("CreateFile");
    EXPECT_EQ(Body(path), "CreateFile failed: GetLastError returned 13\n\r\n");
}

TEST_F(TraceTest, NetworkEventErrors) {
    struct Case {
        NetworkEvents events;
        const char* expected;
    };
    // An event is reported only if its flag is set and its code is not zero, negative codes
    // included. The order is close, read, write, and with nothing to report no line is written,
    // not even an empty one.
    const Case cases[] = {
        {{.read = true}, ""},
        {{.close = true, .write = true, .closeError = 10053, .writeError = 10054},
         "CLOSE err 10053 WRITE err 10054 \r\n"},
        {{.close = true, .read = true, .write = true, .closeError = 1, .readError = 2, .writeError = 3},
         "CLOSE err 1 READ err 2 WRITE err 3 \r\n"},
        {{.readError = 10054}, ""}, // a code without its event counts for nothing
        {{.read = true, .readError = -5}, "READ err -5 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string path = Open();
        SetDebugLevel(0x10010);
        TraceNetworkEventErrors(c.events);
        EXPECT_EQ(Body(path), c.expected);
        CloseTraceFile();
        unlink(path.c_str());
    }
}

TEST_F(TraceTest, NetworkEventErrorsNeedSocketOptionsCategory) {
    std::string path = Open();
    // Bit 0x1 replaces the 0x10 of the test above, so the same close error 10053 leaves no line.
    SetDebugLevel(0x10001);
    TraceNetworkEventErrors({.close = true, .closeError = 10053});
    EXPECT_EQ(Body(path), "");
}

TEST_F(TraceTest, FailedWriteEndsTracingWithOneMessage) {
    SetDebugLevel(0x10001);
    EXPECT_FALSE(OpenTraceFile("/dev/full")); // a device is never a trace file
    testing::internal::CaptureStderr();
    // Open writes its header to the real file first; the device is swapped in afterwards, so the
    // first Trace call is what fails.
    FailEveryWrite(Open());
    Trace(kTraceGeneral, "first");
    // Tracing has ended by now, so this call must neither write nor add a second message.
    Trace(kTraceGeneral, "second");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Ondr:Write trace failed\n");
    EXPECT_FALSE(TraceFileOpen());
}

TEST_F(TraceTest, FailedWriteFromManyThreadsReportsOnce) {
    SetDebugLevel(0x10000);
    testing::internal::CaptureStderr();
    // Open a working file first so the failure comes from concurrent writers, not the header.
    FailEveryWrite(Open());
    std::vector<std::thread> threads;
    // Up to 400 calls race into the same failure, yet only one of them may report it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                Trace(kTraceAlways, "line %d", i);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ondr:Write trace failed\n");
    EXPECT_FALSE(TraceFileOpen());
}

TEST_F(TraceTest, ConcurrentLinesNeverMix) {
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::string path = Open();
    SetDebugLevel(0x10101);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread fills its tail with its own letter, so a foreign piece shows. The
            // longest line is 13 + 18 + 150 + 2 = 183 bytes, well under the cut at 255.
            for (int i = 0; i < kLines; ++i)
                Trace(kTraceGeneral, "thread %d line %d %s", t, i, std::string(150, 'a' + t).c_str());
        });
    for (std::thread& t : threads)
        t.join();

    std::string body = Body(path);
    std::set<std::string> seen;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = body.substr(start, end - start);
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "09:05:03-007:thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        std::string tail = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(tail, std::string(150, static_cast<char>('a' + t))) << line;
        // The key is the line without its tail, unique for each thread and line number; 8 * 400 =
        // 3200 different keys mean that no line was lost.
        seen.insert(line.substr(0, line.rfind(' ')));
        start = end + 2;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(TraceTest, AutomationToolEchoesPassingLinesToStderr) {
    SetTraceProgram(TraceProgram::AutomationTool);
    // No file is open and 0x10000 is not set: the echo depends on neither. It ends in a bare
    // newline, not in the file's CR LF.
    SetDebugLevel(0x101);
    testing::internal::CaptureStderr();
    Trace(kTraceGeneral, "shown %s", "here");
    Trace(kTraceNetwork, "not shown");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "09:05:03-007:shown here\n");
}

TEST_F(TraceTest, MainProgramWritesNothingToStderr) {
    SetDebugLevel(0x101);
    testing::internal::CaptureStderr();
    Trace(kTraceGeneral, "dropped");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Records what it is given, even when it refuses. A nonzero error field makes the matching call
// set errno and return false, as a failing system call would.
class FakeEventLog final : public platform::EventLog {
public:
    bool Register(const char* source) override {
        sources.push_back(source);
        if (registerError != 0)
            errno = registerError;
        return registerError == 0;
    }
    bool Report(const char* text) override {
        reports.push_back(text);
        if (reportError != 0)
            errno = reportError;
        return reportError == 0;
    }
    void Deregister() override { ++deregistered; }

    int registerError = 0;
    int reportError = 0;
    std::vector<std::string> sources;
    std::vector<std::string> reports;
    int deregistered = 0;
};

TEST_F(TraceTest, ReportEventUsesTheProgramsSource) {
    FakeEventLog log;
    platform::SetEventLog(&log);
    // The text holds format specifiers and must arrive unchanged; used as a format, %s and %n
    // would read arguments that do not exist.
    MyReportEvent("100% %s %n gone");
    SetTraceProgram(TraceProgram::AutomationTool);
    MyReportEvent("tool");
    EXPECT_EQ(log.sources, (std::vector<std::string>{"Ondara V2 Vareveze", "Aut_ODV2"}));
    EXPECT_EQ(log.reports, (std::vector<std::string>{"100% %s %n gone", "tool"}));
    // Each message registers and releases its own source, hence two for two messages.
    EXPECT_EQ(log.deregistered, 2);
}

TEST_F(TraceTest, ReportEventFailuresAreTraced) {
    FakeEventLog log;
    platform::SetEventLog(&log);
    std::string path = Open();
    SetDebugLevel(0x10001);

    log.registerError = ENOENT;
    MyReportEvent("refused");
    // The code from Register (ENOENT, 2) must still be the one reported although another trace
    // line comes before it.
    EXPECT_EQ(Body(path), "Could not register the event source.\r\n"
                          "MyReportEvent failed: GetLastError returned 2\n\r\n");
    // Nothing was registered, so there is nothing to release.
    EXPECT_EQ(log.deregistered, 0);

    CloseTraceFile();
    unlink(path.c_str());
    path = Open();
    log.registerError = 0;
    log.reportError = EIO;
    MyReportEvent("refused");
    EXPECT_EQ(Body(path), "MyReportEvent failed: GetLastError returned 5\n\r\n");
    // A failed report must still release the source. The count is 1 because the refused
    // registration above added none.
    EXPECT_EQ(log.deregistered, 1);
}

TEST_F(TraceTest, PlatformFailuresReachTheTraceOnceTheProgramIsSet) {
    const std::string path = Open();
    SetDebugLevel(0x10001);
    platform::WaitTimer timer;
    // Moving the timer away leaves the first object without a descriptor, so the wait fails at
    // once with EBADF (9) instead of lasting 5 seconds.
    platform::WaitTimer taken(std::move(timer));
    EXPECT_FALSE(platform::WaitDelay(5000, timer, nullptr));
    EXPECT_EQ(Body(path), "SetWaitableTimer failed (9)\r\n");
}

TEST(CloseHandleAndResetTest, ClosesOnceAndLeavesMinusOne) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    platform::UniqueFd held(fd);
    CloseHandleAndReset(held);
    EXPECT_EQ(held.Get(), -1);
    // fcntl fails on a closed number. Nothing may open a file between the close and this check, as
    // the number could be reused.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    // A second call on an already reset holder must change nothing.
    CloseHandleAndReset(held);
    EXPECT_EQ(held.Get(), -1);
}

} // namespace
} // namespace ondara
