#include "main_program/statistics/automatic_mode_toggle.h"

namespace ondara {

ToggleAutomaticModeServices::ToggleAutomaticModeServices(std::unique_ptr<AutomaticModeServices> base,
                                                         SenderStatisticsState& page)
    : m_base(std::move(base)), m_page(page) {}

void ToggleAutomaticModeServices::ToggleCnx(int n) {
    // A refused start (27, 28) is left to the toggle; the scheduler tries again after its next gap.
    m_page.ToggleCnx(n);
}

} // namespace ondara
