/*
 * Turns termination signals into an ordinary callback in the Qt event loop. The handler writes to
 * a pipe whose read end wakes a notifier. The pipe is global, so one object at a time can own it.
 */
#include "automation/editor/tool_signals.h"

#include "common/trace.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
    // The write may change errno, which the interrupted code may still need.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

ToolSignals::ToolSignals(std::function<void()> onSessionEnd, QObject* parent)
    : QObject(parent), m_onSessionEnd(std::move(onSessionEnd)) {
    // A null m_notifier marks an object without the pipe, and its destructor then leaves the
    // owner's alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Several waiting signals are drained together and cause one callback; the non-blocking
        // read ends the loop.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        Trace(kTraceNetwork, "Session end requested by a signal");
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

ToolSignals::~ToolSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    // The handlers go before the pipe closes, so none writes to a closed descriptor.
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
