#pragma once

// The connection pages as the row checks see them: every report recorded, nothing shown.

#include "main_program/core/cnx_rows.h"

#include <utility>
#include <vector>

namespace ondara::test {

class FakeCnxPageServices final : public CnxPageServices {
public:
    void SenderRowChecked(int n, bool forced) override { senderChecks.emplace_back(n, forced); }
    void ReceiverRowChecked(int n, bool forced) override { receiverChecks.emplace_back(n, forced); }
    void RefreshSenderStatisticsRow(int n) override { statisticsRefreshes.push_back(n); }

    std::vector<std::pair<int, bool>> senderChecks;
    std::vector<std::pair<int, bool>> receiverChecks;
    std::vector<int> statisticsRefreshes;
};

} // namespace ondara::test
