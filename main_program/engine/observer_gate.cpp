/*
 * Passes engine reports to an observer that can be detached while other threads are still
 * reporting. Each method wraps its call in a lambda for Forward, which runs it under a shared lock
 * if the observer is still set. Reports can therefore run at the same time, and the observer has
 * to cope with calls from several threads.
 */
#include "main_program/engine/observer_gate.h"

#include <mutex>

namespace ondara {

// The exclusive lock is granted only when no report holds the shared one, so after the return the
// observer is no longer in use and may be destroyed. Calling this from inside a report would make
// the thread wait for itself. A second call does no harm.
void ObserverGate::Close() {
    std::unique_lock lock(m_lock);
    m_observer = nullptr;
}

void ObserverGate::RefreshSenderRow(int cnx) {
    // Capturing by reference is enough, since Forward runs the lambda before it returns.
    Forward([&](EngineObserver& o) { o.RefreshSenderRow(cnx); });
}

void ObserverGate::SetSenderExportStatus(int kind) {
    Forward([&](EngineObserver& o) { o.SetSenderExportStatus(kind); });
}

void ObserverGate::SenderCnxStopped(int cnx) {
    Forward([&](EngineObserver& o) { o.SenderCnxStopped(cnx); });
}

void ObserverGate::EnableSenderStartButton(int cnx, bool enable) {
    Forward([&](EngineObserver& o) { o.EnableSenderStartButton(cnx, enable); });
}

void ObserverGate::SetSenderStartButtonCaption(int cnx, const std::string& caption) {
    Forward([&](EngineObserver& o) { o.SetSenderStartButtonCaption(cnx, caption); });
}

void ObserverGate::EnableSenderStopAll(bool enable) {
    Forward([&](EngineObserver& o) { o.EnableSenderStopAll(enable); });
}

void ObserverGate::EnableSenderParametersRow(int cnx, bool enable) {
    Forward([&](EngineObserver& o) { o.EnableSenderParametersRow(cnx, enable); });
}

void ObserverGate::SetSenderMulticastFlags(int cnx, bool multicast, bool ipv6Multicast) {
    Forward([&](EngineObserver& o) { o.SetSenderMulticastFlags(cnx, multicast, ipv6Multicast); });
}

void ObserverGate::SenderErrorRow(int cnx, const std::string& message) {
    Forward([&](EngineObserver& o) { o.SenderErrorRow(cnx, message); });
}

void ObserverGate::RefreshReceiverRow(int cnx) {
    Forward([&](EngineObserver& o) { o.RefreshReceiverRow(cnx); });
}

void ObserverGate::ShowReceiverExportStatus(int state) {
    Forward([&](EngineObserver& o) { o.ShowReceiverExportStatus(state); });
}

void ObserverGate::ReceiverErrorRow(int cnx, const std::string& message) {
    Forward([&](EngineObserver& o) { o.ReceiverErrorRow(cnx, message); });
}

void ObserverGate::ShowReceiverMessage(const std::string& title, const std::string& text) {
    Forward([&](EngineObserver& o) { o.ShowReceiverMessage(title, text); });
}

void ObserverGate::ShowMessage(const std::string& title, const std::string& text) {
    Forward([&](EngineObserver& o) { o.ShowMessage(title, text); });
}

} // namespace ondara
