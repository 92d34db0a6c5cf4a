#pragma once

// SIGTERM, SIGINT and SIGHUP end the tool's session: the signal handler writes one byte to a
// pipe, and the GUI thread then closes the frame in order.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace ondara {

class ToolSignals final : public QObject {
    Q_OBJECT

public:
    explicit ToolSignals(std::function<void()> onSessionEnd, QObject* parent = nullptr);
    // Restores the default actions and closes the pipe.
    ~ToolSignals() override;
    ToolSignals(const ToolSignals&) = delete;
    ToolSignals& operator=(const ToolSignals&) = delete;

private:
    std::function<void()> m_onSessionEnd;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ondara
