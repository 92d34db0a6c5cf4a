// The end of a program whose shut-down let a thread go: the process ends with its status while that
// thread still runs, runs none of an ordinary exit's handlers, and waits on nothing the thread holds.

#include "common/program_end.h"

#include "common/trace.h"
#include "platform/never_destroyed.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace ondara {
namespace {

// ThreadSanitizer's own _exit flushes the standard streams, without a bound, before the process ends.
#if defined(__SANITIZE_THREAD__)
constexpr bool kExitFlushesTheStreams = true;
#elif defined(__has_feature)
constexpr bool kExitFlushesTheStreams = __has_feature(thread_sanitizer);
#else
constexpr bool kExitFlushesTheStreams = false;
#endif

static_assert(std::is_trivially_destructible_v<platform::NeverDestroyed<std::string>>,
              "a static holder must register nothing to run at exit");

// A static whose destructor frees memory, as many of a program's are.
const std::string& SharedText() {
    static const std::string text(100, 'x');
    return text;
}

std::atomic<std::uint64_t> g_rounds{0};

// Registered before SharedText is built, so an ordinary exit runs it after SharedText's
// destructor: the thread then goes on reading the freed text, as a let-go thread would.
void LetTheThreadGoOn() {
    const std::uint64_t from = g_rounds.load();
    static_cast<void>(test::Eventually([from] { return g_rounds.load() >= from + 2; }));
}

// Written by an ordinary exit's handlers, which the end after a let-go must not run.
constexpr char kExitHandlersRan[] = "exit handlers ran";

void SayExitHandlersRan() {
    static_cast<void>(!::write(STDERR_FILENO, kExitHandlersRan, sizeof kExitHandlersRan - 1));
}

// The child's end, as the programs end after a let-go. An end that the thread holds is cut short
// by the alarm, so the test fails instead of waiting for ever.
[[noreturn]] void EndAsTheProgramsDo() {
    std::atexit(SayExitHandlersRan);
    ::alarm(20);
    std::exit(EndProgram(3, ThreadsAtEnd::SomeLetGo));
}

std::string TracePath() {
    return test::ProcessTempDir() + "/trace.log";
}

void OpenTrace() {
    SetDebugLevel(kTraceGeneral | kTraceTimePrefix | kTraceToFile);
    SetTraceClock([] { return LocalTime{2024, 3, 7, 9, 5, 3, 7}; });
    if (!OpenTraceFile(TracePath())) {
        std::_Exit(1);
    }
}

// The child process: a thread that uses the statics (the trace with its file, lock and clock, and
// one that frees memory) is let go, and the process ends as the programs do.
[[noreturn]] void EndWhileALetGoThreadRuns() {
    std::atexit(LetTheThreadGoOn);
    static_cast<void>(SharedText());
    OpenTrace();
    std::thread([] {
        for (;;) {
            Trace(kTraceGeneral, "round %c", SharedText()[50]);
            g_rounds.fetch_add(1);
        }
    }).detach();
    if (!test::Eventually([] { return g_rounds.load() > 0; })) {
        std::_Exit(2);
    }
    EndAsTheProgramsDo();
}

// The descriptor of this process that has `path` open; -1 when none has.
int DescriptorOf(const std::string& path) {
    const std::filesystem::path file = std::filesystem::canonical(path);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error) == file) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

// The thread `tid` of this process is in a `write` call.
bool Writing(pid_t tid) {
    const std::string call = test::ReadFile("/proc/self/task/" + std::to_string(tid) + "/syscall");
    return call.rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

std::atomic<pid_t> g_letGo{0};

// The child process: the let-go thread is stuck inside a trace write, holding the trace's file. Its
// descriptor has become a full pipe that nobody reads.
[[noreturn]] void EndWhileALetGoThreadIsStuckInATraceWrite() {
    OpenTrace();
    int pipeEnds[2];
    const int trace = DescriptorOf(TracePath());
    if (trace < 0 || ::pipe2(pipeEnds, O_NONBLOCK) != 0) {
        std::_Exit(1);
    }
    const char block[512] = {};
    while (::write(pipeEnds[1], block, sizeof block) > 0) {
    }
    if (::fcntl(pipeEnds[1], F_SETFL, 0) != 0 || ::dup2(pipeEnds[1], trace) != trace) {
        std::_Exit(1);
    }
    std::thread([] {
        g_letGo.store(static_cast<pid_t>(::syscall(SYS_gettid)));
        Trace(kTraceGeneral, "a line that does not fit");
    }).detach();
    if (!test::Eventually([] { return g_letGo.load() != 0 && Writing(g_letGo.load()); })) {
        std::_Exit(2);
    }
    EndAsTheProgramsDo();
}

std::atomic<bool> g_holding{false};

// The child process: the let-go thread holds the standard output's lock, as one stuck in a print
// to a pipe nobody reads would.
[[noreturn]] void EndWhileALetGoThreadHoldsTheStandardOutput() {
    std::thread([] {
        ::flockfile(stdout);
        g_holding.store(true);
        for (;;) {
            ::pause();
        }
    }).detach();
    if (!test::Eventually([] { return g_holding.load(); })) {
        std::_Exit(2);
    }
    EndAsTheProgramsDo();
}

// Status 3, no exit handler run, and no sanitizer's report (it would also change the status).
void ExpectTheEndAfterALetGo(void (*child)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's own folder goes with this one: the child removes nothing as it ends.
    test::TempDir dir;
    const test::ScopedEnv childTemp("TMPDIR", dir.path());
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(3),
                ::testing::AllOf(::testing::Not(::testing::HasSubstr(kExitHandlersRan)),
                                 ::testing::Not(::testing::HasSubstr("Sanitizer"))));
}

TEST(ProgramEnd, AProcessThatLetAThreadGoEndsWithItsStatusWhileTheThreadRuns) {
    ExpectTheEndAfterALetGo(EndWhileALetGoThreadRuns);
}

TEST(ProgramEnd, WhatALetGoThreadHoldsDoesNotHoldTheEnd) {
    const struct {
        const char* held;
        void (*child)();
        bool aStream;
    } cases[] = {
        {"the trace's file, inside a write", EndWhileALetGoThreadIsStuckInATraceWrite, false},
        {"the standard output", EndWhileALetGoThreadHoldsTheStandardOutput, true},
    };
    for (const auto& c : cases) {
        if (c.aStream && kExitFlushesTheStreams) {
            continue; // the sanitizer's end would wait, not ours
        }
        SCOPED_TRACE(c.held);
        ExpectTheEndAfterALetGo(c.child);
    }
}

TEST(ProgramEnd, WithEveryThreadJoinedTheStatusIsReturned) {
    EXPECT_EQ(EndProgram(4, ThreadsAtEnd::AllJoined), 4);
}

} // namespace
} // namespace ondara
