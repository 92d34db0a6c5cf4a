#include "common/program_end.h"

#include "common/trace.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace ondara {

namespace {

// How long the end waits for what a let-go thread may hold: the trace's file in a write, a standard
// stream in a print. A thread stuck there must not hold the end; one that is not lets go at once.
constexpr std::chrono::milliseconds kHeldBound{100};

// Flushes a stream unless a let-go thread holds it past the deadline: its buffered text is then
// left behind, not the end.
void FlushUnlessHeld(std::FILE* stream, std::chrono::steady_clock::time_point deadline) {
    while (::ftrylockfile(stream) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::fflush_unlocked(stream);
    ::funlockfile(stream);
}

} // namespace

int EndProgram(int status, ThreadsAtEnd threads) {
    if (threads == ThreadsAtEnd::AllJoined) {
        return status;
    }
    // The let-go thread may still trace: closing waits for a write in progress (within the bound),
    // later ones find no file.
    CloseTraceFileWithin(kHeldBound);
    // No stream but the standard ones is open by now: the programs write and close their files first.
    const auto deadline = std::chrono::steady_clock::now() + kHeldBound;
    FlushUnlessHeld(stdout, deadline);
    FlushUnlessHeld(stderr, deadline);
    ::_exit(status);
}

} // namespace ondara
