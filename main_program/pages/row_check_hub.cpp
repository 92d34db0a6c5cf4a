/*
 * Passes row checks on to the handler registered for the sender or the receiver side. One mutex
 * guards both pointers and stays locked during the handler's call, so replacing or removing a
 * handler waits for a call running on another thread.
 */
#include "main_program/pages/row_check_hub.h"

namespace ondara {

void RowCheckHub::SenderRowChecked(int n, bool forced) {
    std::lock_guard lock(m_lock);
    if (m_sender != nullptr) {
        m_sender->RowChecked(n, forced);
    }
}

void RowCheckHub::ReceiverRowChecked(int n, bool forced) {
    std::lock_guard lock(m_lock);
    if (m_receiver != nullptr) {
        m_receiver->RowChecked(n, forced);
    }
}

void RowCheckHub::RefreshSenderStatisticsRow(int n) {
    std::lock_guard lock(m_lock);
    if (m_sender != nullptr) {
        m_sender->RefreshStatisticsRow(n);
    }
}

// Stores the bare pointer without owning it; a handler must be removed before it is destroyed.
void RowCheckHub::SetSenderHandler(RowCheckHandler* handler) {
    std::lock_guard lock(m_lock);
    m_sender = handler;
}

void RowCheckHub::SetReceiverHandler(RowCheckHandler* handler) {
    std::lock_guard lock(m_lock);
    m_receiver = handler;
}

} // namespace ondara
