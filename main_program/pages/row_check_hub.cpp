#include "main_program/pages/row_check_hub.h"

#include <mutex>

namespace ondara {

namespace {

// The lock is held while a handler runs, so a page never goes away under a caller; a handler
// checking a row again on the same thread takes it again.
class Hub final : public CnxPageServices {
public:
    void SenderRowChecked(int n, bool forced) override {
        std::lock_guard lock(m_lock);
        if (m_sender != nullptr) {
            m_sender->RowChecked(n, forced);
        }
    }
    void ReceiverRowChecked(int n, bool forced) override {
        std::lock_guard lock(m_lock);
        if (m_receiver != nullptr) {
            m_receiver->RowChecked(n, forced);
        }
    }
    void RefreshSenderStatisticsRow(int n) override {
        std::lock_guard lock(m_lock);
        if (m_sender != nullptr) {
            m_sender->RefreshStatisticsRow(n);
        }
    }

    void Set(bool receiver, RowCheckHandler* handler) {
        std::lock_guard lock(m_lock);
        (receiver ? m_receiver : m_sender) = handler;
        SetCnxPageServices(m_sender != nullptr || m_receiver != nullptr ? this : nullptr);
    }

private:
    std::recursive_mutex m_lock;
    RowCheckHandler* m_sender = nullptr;
    RowCheckHandler* m_receiver = nullptr;
};

Hub& TheHub() {
    static Hub hub;
    return hub;
}

} // namespace

void SetSenderRowCheckHandler(RowCheckHandler* handler) {
    TheHub().Set(false, handler);
}

void SetReceiverRowCheckHandler(RowCheckHandler* handler) {
    TheHub().Set(true, handler);
}

} // namespace ondara
