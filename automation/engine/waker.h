#pragma once

// The one-second polls of the executors and the keep-alive, cut short when the GUI thread
// changes the run (a step, Go, Resume, Stop), so threads end and react at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ondara {

class Waker final {
public:
    void Notify() {
        {
            std::lock_guard lock(m_mutex);
            ++m_generation;
        }
        m_changed.notify_all();
    }
    // Returns after `timeout`, at the next Notify, or at once when `done` holds; the writer of
    // what `done` reads calls Notify after the change, so no change is missed.
    template <typename Done> void WaitFor(std::chrono::milliseconds timeout, Done done) {
        std::unique_lock lock(m_mutex);
        const std::uint64_t seen = m_generation;
        m_changed.wait_for(lock, timeout, [&] { return m_generation != seen || done(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_generation = 0;
};

} // namespace ondara
