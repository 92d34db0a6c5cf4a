#pragma once

// What the engine's threads report through: it hands every report on to the observer until it is
// closed, and drops them from then on. A thread that shut-down lets go co-owns the gate, so it can
// still report after the observer's owner is gone; the control closes the gate as it lets it go.

#include "main_program/engine/engine_observer.h"

#include <shared_mutex>
#include <string>

namespace ondara {

class ObserverGate final : public EngineObserver {
public:
    explicit ObserverGate(EngineObserver& observer) : m_observer(&observer) {}
    ObserverGate(const ObserverGate&) = delete;
    ObserverGate& operator=(const ObserverGate&) = delete;

    // Waits for the reports in progress; every later one is dropped.
    void Close();

    void RefreshSenderRow(int cnx) override;
    void SetSenderExportStatus(int kind) override;
    void SenderCnxStopped(int cnx) override;
    void EnableSenderStartButton(int cnx, bool enable) override;
    void SetSenderStartButtonCaption(int cnx, const std::string& caption) override;
    void EnableSenderStopAll(bool enable) override;
    void EnableSenderParametersRow(int cnx, bool enable) override;
    void SetSenderMulticastFlags(int cnx, bool multicast, bool ipv6Multicast) override;
    void SenderErrorRow(int cnx, const std::string& message) override;
    void RefreshReceiverRow(int cnx) override;
    void ShowReceiverExportStatus(int state) override;
    void ReceiverErrorRow(int cnx, const std::string& message) override;
    void ShowReceiverMessage(const std::string& title, const std::string& text) override;
    void ShowMessage(const std::string& title, const std::string& text) override;

private:
    template <typename F> void Forward(F&& report) {
        std::shared_lock lock(m_lock);
        if (m_observer != nullptr)
            report(*m_observer);
    }

    std::shared_mutex m_lock;
    EngineObserver* m_observer; // null once closed
};

} // namespace ondara
