#pragma once

// SIGTERM, SIGINT and SIGHUP end a program's session in order: the handler writes one byte to a
// pipe and the GUI thread, woken by it, runs the program's own shut-down. A second signal while
// that shut-down runs ends the process at once, for a shut-down that hangs; once the program has
// refused the end and goes on (EndRefused), the next signal asks for an orderly end again.

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace ondara {

class SessionEndSignals final : public QObject {
    Q_OBJECT

public:
    // traceLine goes to the trace (at traceLevel) when a signal asks for the end.
    SessionEndSignals(std::function<void()> onSessionEnd, std::uint32_t traceLevel, const char* traceLine,
                      QObject* parent = nullptr);
    // Restores the default actions and closes the pipe.
    ~SessionEndSignals() override;
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    bool Installed() const { return m_notifier != nullptr; }

    // The program refused the end asked for and goes on.
    void EndRefused();

private:
    std::function<void()> m_onSessionEnd;
    std::uint32_t m_traceLevel;
    const char* m_traceLine;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ondara
