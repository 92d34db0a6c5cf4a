/*
 * Keeps the sender and receiver rows and the two address histories behind one mutex, so that
 * different threads can share them. Readers get copies, and writers pass an edit function that
 * runs on the stored row while the lock is held. Row numbers are checked before the lock is taken;
 * a bad one reads as a default row or is ignored on writing. The page and receiving flags are
 * atomics outside that lock.
 */
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_state.h"

#include <algorithm>

namespace ondara {


namespace {

bool ValidRow(int n) {
    return n >= 0 && n < kCnxCount;
}

} // namespace

SenderRow CnxRows::Sender(int n) const {
    if (!ValidRow(n)) {
        return {};
    }
    std::lock_guard lock(m_lock);
    return m_senders[static_cast<std::size_t>(n)];
}

ReceiverRow CnxRows::Receiver(int n) const {
    if (!ValidRow(n)) {
        return {};
    }
    std::lock_guard lock(m_lock);
    return m_receivers[static_cast<std::size_t>(n)];
}

void CnxRows::UpdateSender(int n, const std::function<void(SenderRow&)>& edit) {
    if (!ValidRow(n)) {
        return;
    }
    // The mutex is not recursive, so edit must not call back into this object, and it should be
    // short because it holds up every other reader and writer.
    std::lock_guard lock(m_lock);
    edit(m_senders[static_cast<std::size_t>(n)]);
}

void CnxRows::UpdateReceiver(int n, const std::function<void(ReceiverRow&)>& edit) {
    if (!ValidRow(n)) {
        return;
    }
    std::lock_guard lock(m_lock);
    edit(m_receivers[static_cast<std::size_t>(n)]);
}

InterfaceBinding CnxRows::Binding(bool receiver, int n) const {
    if (!ValidRow(n)) {
        return {};
    }
    std::lock_guard lock(m_lock);
    const auto i = static_cast<std::size_t>(n);
    return receiver ? m_receivers[i].binding : m_senders[i].binding;
}

void CnxRows::SetBinding(bool receiver, int n, const InterfaceBinding& binding) {
    if (!ValidRow(n)) {
        return;
    }
    std::lock_guard lock(m_lock);
    const auto i = static_cast<std::size_t>(n);
    (receiver ? m_receivers[i].binding : m_senders[i].binding) = binding;
}

void CnxRows::SetSenderStatus(int n, std::string_view text, bool failed) {
    UpdateSender(n, [&](SenderRow& row) {
        row.statusText.assign(text);
        row.failed = failed;
    });
}

std::vector<std::string> CnxRows::History(bool receiver) const {
    std::lock_guard lock(m_lock);
    return receiver ? m_receiverHistory : m_senderHistory;
}

void CnxRows::RecordHistory(bool receiver, const std::string& text) {
    std::lock_guard lock(m_lock);
    RecordAddressHistory(receiver ? m_receiverHistory : m_senderHistory, text);
}

void CnxRows::ResetHistory(bool receiver, const std::string& keep) {
    std::lock_guard lock(m_lock);
    std::vector<std::string>& history = receiver ? m_receiverHistory : m_senderHistory;
    history.clear();
    // Goes through the normal rule, so an empty or blank keep leaves the history empty.
    RecordAddressHistory(history, keep);
}

void CnxRows::Reset() {
    {
        std::lock_guard lock(m_lock);
        m_senders.fill({});
        m_receivers.fill({});
        m_senderHistory.clear();
        m_receiverHistory.clear();
    }
    senderPageExists = false;
    receiverPageExists = false;
    senderFirstRowUsable = false;
    receiverFirstRowUsable = false;
    receivingFlag = false;
    receivingStarted = false;
}

// Takes no lock itself; the methods above call it with m_lock held.
void RecordAddressHistory(std::vector<std::string>& history, const std::string& text) {
    if (history.size() >= kAddressHistorySize) {
        // Leaves the newest 29 entries to make room for the new one: 30 entries lose 1, and a
        // longer list of 35 loses 6.
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kAddressHistorySize - 1));
        history.push_back(text);
        return;
    }
    if (text.empty() || text == " " || std::find(history.begin(), history.end(), text) != history.end()) {
        return;
    }
    history.push_back(text);
}

} // namespace ondara
