#pragma once

// The thread that owns a piece of state. Debug builds stop at the first touch from another thread;
// release builds check nothing.

#include <cassert>
#include <thread>

namespace ondara {

class OwningThread final {
public:
    OwningThread() : m_owner(std::this_thread::get_id()) {}

    bool IsCurrent() const { return std::this_thread::get_id() == m_owner; }
    void Check() const { assert(IsCurrent() && "state touched from a thread that does not own it"); }
    // The state was made on one thread and handed to the one that works on it from now on.
    void Adopt() { m_owner = std::this_thread::get_id(); }

private:
    std::thread::id m_owner;
};

} // namespace ondara
