// The end of a program whose shut-down let a thread go: the process ends with its status while that
// thread still runs, and nothing the thread uses is destroyed under it.

#include "common/program_end.h"

#include "common/trace.h"
#include "platform/never_destroyed.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>

namespace ondara {
namespace {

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

// The child process: a thread that uses the statics (the trace with its file, lock and clock, and
// one that frees memory) is let go, and the process ends as the programs do.
[[noreturn]] void EndWhileALetGoThreadRuns() {
    std::atexit(LetTheThreadGoOn);
    static_cast<void>(SharedText());
    SetDebugLevel(kTraceGeneral | kTraceTimePrefix | kTraceToFile);
    SetTraceClock([] { return LocalTime{2024, 3, 7, 9, 5, 3, 7}; });
    if (!OpenTraceFile(test::ProcessTempDir() + "/trace.log")) {
        std::_Exit(1);
    }
    std::thread([] {
        for (;;) {
            Trace(kTraceGeneral, "round %c", SharedText()[50]);
            g_rounds.fetch_add(1);
        }
    }).detach();
    if (!test::Eventually([] { return g_rounds.load() > 0; })) {
        std::_Exit(2);
    }
    std::exit(EndProgram(3, ThreadsAtEnd::SomeLetGo));
}

TEST(ProgramEnd, AProcessThatLetAThreadGoEndsWithItsStatusWhileTheThreadRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's own folder goes with this one: the child removes nothing as it ends.
    test::TempDir dir;
    const test::ScopedEnv childTemp("TMPDIR", dir.path());
    // A sanitizer's report would change the status and fill the error output.
    EXPECT_EXIT(EndWhileALetGoThreadRuns(), ::testing::ExitedWithCode(3),
                ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

TEST(ProgramEnd, WithEveryThreadJoinedTheStatusIsReturned) {
    EXPECT_EQ(EndProgram(4, ThreadsAtEnd::AllJoined), 4);
}

} // namespace
} // namespace ondara
