#pragma once

// The address checks of the core report to the page that shows the row. Both connection pages
// register here; the hub is the one page-services object the core calls, from any thread. Each
// handler moves the work to its own thread itself.

#include "main_program/core/cnx_rows.h"

namespace ondara {

class RowCheckHandler {
public:
    virtual ~RowCheckHandler() = default;
    virtual void RowChecked(int n, bool forced) = 0;
    virtual void RefreshStatisticsRow(int /*n*/) {}
};

// Registering the first handler installs the hub as the core's page services; removing the last
// one uninstalls it. nullptr removes a side's handler.
void SetSenderRowCheckHandler(RowCheckHandler* handler);
void SetReceiverRowCheckHandler(RowCheckHandler* handler);

} // namespace ondara
