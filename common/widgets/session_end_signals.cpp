/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary callback from the event loop. The handler only
 * writes a byte to a pipe, and a socket notifier wakes the loop to read it. Between BeginStart and
 * EndStart the callback is held back: the signal sets g_startEnded and closes modal dialogs, and
 * EndStart queues the callback. A handler receives no object, so pipe and flags are globals and
 * one instance at a time owns them.
 */
#include "common/widgets/session_end_signals.h"

#include "common/gui_thread_call.h"
#include "common/trace.h"
#include "platform/unique_fd.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
platform::UniqueFd g_pipeRead;
platform::UniqueFd g_pipeWrite; // the handler's end
std::atomic<bool> g_ending{false};
// A signal handler may use an atomic only if it is lock-free; a lock could be held by the very
// code it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);
// Written on the GUI thread; the prompt of any thread reads it.
std::atomic<bool> g_startEnded{false};

void OnSignal(int signal) {
    if (g_ending.exchange(true)) {
        // The orderly end is already under way and did not finish: end now, as the signal's
        // default action would.
        ::signal(signal, SIG_DFL);
        // A signal is blocked while its handler runs, so raise alone would leave it pending. The
        // exit code is the fallback, 128 + 15 = 143 for SIGTERM.
        sigset_t own;
        sigemptyset(&own);
        sigaddset(&own, signal);
        ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipeWrite.Get(), &byte, 1);
    errno = saved;
}

} // namespace

SessionEndSignals::SessionEndSignals(std::function<void()> onSessionEnd, std::uint32_t traceLevel,
                                     const char* traceLine, QObject* parent)
    : QObject(parent), m_onSessionEnd(std::move(onSessionEnd)), m_traceLevel(traceLevel),
      m_traceLine(traceLine) {
    int ends[2];
    // A second instance finds the pipe taken and stays without a notifier; its EndRefused,
    // BeginStart, EndStart and destructor then do nothing.
    if (g_pipeRead.Valid() || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_pipeRead.Reset(ends[0]);
    g_pipeWrite.Reset(ends[1]);
    g_ending.store(false);
    m_notifier = new QSocketNotifier(g_pipeRead.Get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drains the pipe, so several waiting bytes cause one end. The loop stops because the pipe
        // is non-blocking.
        while (::read(g_pipeRead.Get(), bytes, sizeof bytes) > 0) {
        }
        Trace(m_traceLevel, "%s", m_traceLine);
        if (m_inStart) {
            // Nothing can close in order yet: the start gives way, and EndStart hands the end on.
            g_startEnded.store(true);
            CloseModalDialogs();
            return;
        }
        if (m_onSessionEnd) {
            m_onSessionEnd();
        }
    });
    // Installed last, when pipe and notifier are ready for the first byte.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kSignals) {
        ::sigaction(s, &action, nullptr);
    }
}

void SessionEndSignals::EndRefused() {
    if (m_notifier != nullptr) {
        // Without this the next signal would end the process at once instead of asking again.
        g_ending.store(false);
    }
}

void SessionEndSignals::BeginStart() {
    if (m_notifier != nullptr) {
        m_inStart = true;
    }
}

bool SessionEndSignals::EndStart() {
    if (!m_inStart) {
        return false;
    }
    m_inStart = false;
    // The exchange also clears the flag, so later prompts are shown again.
    if (!g_startEnded.exchange(false)) {
        return false;
    }
    // Behind the window's own start-up work already queued.
    PostBehind(this, [this] {
        if (m_onSessionEnd) {
            m_onSessionEnd();
        }
    });
    return true;
}

bool SessionEndSignals::StartEndedBySignal() {
    return g_startEnded.load();
}

void SessionEndSignals::CloseModalDialogs() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal()) {
            dialog->reject();
        }
    }
}

SessionEndSignals::~SessionEndSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    g_startEnded.store(false);
    // The handlers go before the pipe closes, so none writes to a closed descriptor; the notifier
    // goes before the descriptor it watches.
    for (const int s : kSignals) {
        ::signal(s, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    g_pipeRead.Reset();
    g_pipeWrite.Reset();
}

} // namespace ondara
