/*
 * Repeats a PoolServer call while runningFlag is set; the predicate lets a wake-up cut the pause
 * short once it clears.
 */
#include "automation/engine/keep_alive.h"

#include <chrono>

namespace ondara {

void KeepAlive(const ToolState& state, MainProgramClient& client, Waker& waker) {
    while (state.runningFlag.load()) {
        if (!client.PoolServer().Ok()) {
            return;
        }
        waker.WaitFor(std::chrono::milliseconds(1000), [&] { return !state.runningFlag.load(); });
    }
}

} // namespace ondara
