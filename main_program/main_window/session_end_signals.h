#pragma once

// SIGTERM, SIGINT and SIGHUP end the session on Linux: they are turned into a call on the GUI
// thread (through a pipe the handler writes one byte to), so the program shuts down in order.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ondara {

class SessionEndSignals final : public QObject {
    Q_OBJECT

public:
    explicit SessionEndSignals(std::function<void()> onSessionEnd, QObject* parent = nullptr);
    // Restores the default actions and closes the pipe.
    ~SessionEndSignals() override;
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    bool Installed() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onSessionEnd;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ondara
