#pragma once

// The automatic scheduler starts and stops rows through the sender statistics toggle, like every
// other starter: these services forward everything to the scheduler's own services except the
// toggle, which goes to the page state.

#include "main_program/engine/automatic_scheduler.h"
#include "main_program/statistics/sender_statistics_state.h"

#include <memory>

namespace ondara {

class ToggleAutomaticModeServices final : public AutomaticModeServices {
public:
    ToggleAutomaticModeServices(std::unique_ptr<AutomaticModeServices> base, SenderStatisticsState& page);

    bool UnitaryMode() override { return m_base->UnitaryMode(); }
    bool IsSenderCnxReady(int n) override { return m_base->IsSenderCnxReady(n); }
    bool IsIdle(int n) override { return m_base->IsIdle(n); }
    bool Participates(int n) override { return m_base->Participates(n); }
    void ToggleCnx(int n) override;
    bool RowLocked(int n) override { return m_base->RowLocked(n); }
    void EnableRow(int n, bool enable) override { m_base->EnableRow(n, enable); }
    void EnableModeRadios(bool enable) override { m_base->EnableModeRadios(enable); }
    void ApplyWorkingMode(bool unitary) override { m_base->ApplyWorkingMode(unitary); }
    void EnableSenderStatistics(bool enable) override { m_base->EnableSenderStatistics(enable); }
    void ClearStopAllFlag() override { m_base->ClearStopAllFlag(); }

private:
    std::unique_ptr<AutomaticModeServices> m_base;
    SenderStatisticsState& m_page;
};

} // namespace ondara
