#include "common/widgets/session_end_signals.h"

#include "common/trace.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int signal) {
    if (g_ending.exchange(true)) {
        // The orderly end is already under way and did not finish: end now, as the signal's
        // default action would.
        ::signal(signal, SIG_DFL);
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signal);
        ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEndSignals::SessionEndSignals(std::function<void()> onSessionEnd, std::uint32_t traceLevel,
                                     const char* traceLine, QObject* parent)
    : QObject(parent), m_onSessionEnd(std::move(onSessionEnd)), m_traceLevel(traceLevel),
      m_traceLine(traceLine) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_ending.store(false);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        Trace(m_traceLevel, "%s", m_traceLine);
        if (m_onSessionEnd) {
            m_onSessionEnd();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals) {
        ::sigaction(s, &action, nullptr);
    }
}

SessionEndSignals::~SessionEndSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    for (const int s : kSignals) {
        ::signal(s, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace ondara
