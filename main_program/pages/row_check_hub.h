#pragma once

// The address checks of the core report to the page that shows the row. Both connection pages
// register here; the hub is the one page-services object the core's row checks are handed, from
// any thread. Each handler moves the work to its own thread itself.

#include "main_program/core/cnx_rows.h"

#include <mutex>

namespace ondara {

class RowCheckHandler {
public:
    virtual ~RowCheckHandler() = default;
    virtual void RowChecked(int n, bool forced) = 0;
    virtual void RefreshStatisticsRow(int /*n*/) {}
};

// A side without a registered page does nothing after its checks.
class RowCheckHub final : public CnxPageServices {
public:
    void SenderRowChecked(int n, bool forced) override;
    void ReceiverRowChecked(int n, bool forced) override;
    void RefreshSenderStatisticsRow(int n) override;

    // nullptr removes a side's handler.
    void SetSenderHandler(RowCheckHandler* handler);
    void SetReceiverHandler(RowCheckHandler* handler);

private:
    // Held while a handler runs, so a page never goes away under a caller; a handler checking a
    // row again on the same thread takes it again.
    std::recursive_mutex m_lock;
    RowCheckHandler* m_sender = nullptr;
    RowCheckHandler* m_receiver = nullptr;
};

} // namespace ondara
