#pragma once

// SIGTERM, SIGINT and SIGHUP end a program's session in order: the handler writes one byte to a
// pipe and the GUI thread, woken by it, runs the program's own shut-down. A second signal while
// that shut-down runs ends the process at once, for a shut-down that hangs; once the program has
// refused the end and goes on (EndRefused), the next signal asks for an orderly end again.
//
// While a program starts (BeginStart to EndStart) no window can end it in order yet: a signal then
// ends the start instead. The box or dialog open is closed, and no box of the start shows after it
// (ShowPromptBox traces the text of each and gives its refusing answer), so a start that waits for
// a click gives way; the program's own end is called once its window stands (EndStart). One
// handler serves the process: both programs install theirs from their composition root.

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

    // The start runs from now; GUI thread.
    void BeginStart();
    // The program's window stands and takes the end: one asked for during the start is handed to it,
    // once the loop runs (true then). GUI thread.
    bool EndStart();
    // A signal has ended the start, and its window has not taken the end yet. Any thread.
    static bool StartEndedBySignal();

private:
    // Closes every modal dialog shown; each one's loop returns once the signal's call is done.
    static void CloseModalDialogs();

    std::function<void()> m_onSessionEnd;
    std::uint32_t m_traceLevel;
    const char* m_traceLine;
    QSocketNotifier* m_notifier = nullptr;
    bool m_inStart = false;
};

} // namespace ondara
