#pragma once

// Signals a starter may hold: while this lives, the process ignores some and the calling thread
// blocks others, so a test sees whether a program started meanwhile inherits them.

#include <csignal>
#include <initializer_list>
#include <pthread.h>
#include <vector>

namespace ondara::test {

class HeldSignals final {
public:
    HeldSignals(std::initializer_list<int> ignored, std::initializer_list<int> blocked) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int signal : ignored) {
            struct sigaction before {};
            m_ok = ::sigaction(signal, &ignore, &before) == 0 && m_ok;
            m_ignored.push_back({signal, before});
        }
        sigset_t set;
        ::sigemptyset(&set);
        for (const int signal : blocked) {
            ::sigaddset(&set, signal);
        }
        m_ok = ::pthread_sigmask(SIG_BLOCK, &set, &m_mask) == 0 && m_ok;
    }
    ~HeldSignals() { Release(); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    bool Ok() const { return m_ok; }
    // The thread's mask before, as it was given back.
    const sigset_t& MaskBefore() const { return m_mask; }

    // Puts back what was held; the thread's mask as it was until then into `mask`, if asked.
    void Release(sigset_t* mask = nullptr) {
        if (m_released) {
            return;
        }
        m_released = true;
        ::pthread_sigmask(SIG_SETMASK, &m_mask, mask);
        for (const auto& [signal, before] : m_ignored) {
            ::sigaction(signal, &before, nullptr);
        }
    }

private:
    struct Ignored {
        int signal;
        struct sigaction before;
    };
    std::vector<Ignored> m_ignored;
    sigset_t m_mask{};
    bool m_ok = true;
    bool m_released = false;
};

} // namespace ondara::test
