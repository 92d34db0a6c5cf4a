#pragma once

// The receiver page's export group without its widgets: the receiver export file is opened by
// Start Receiving (or a remote command) and closed by Stop Receiving, the writer or a remote
// command; its status text and colour follow the page's four kinds.

#include "main_program/core/context_image.h"
#include "main_program/statistics/page_export.h"

#include <atomic>
#include <functional>

namespace ondara {

class ReceiverExportState final : public PageExport {
public:
    // receiving: whether Start Receiving runs (none: never); boxesToTrace: whether the export's
    // boxes go to the trace instead (a scenario runs, the program is ending).
    ReceiverExportState(TrafficState& traffic, ContextImage& image,
                        const std::atomic<std::uint32_t>& usedUnit, UtcClock clock,
                        std::function<bool()> receiving, std::function<bool()> boxesToTrace);

    // The page's controls; nullptr: none. The export Start and Stop buttons stay hidden in every
    // kind.
    using PageExport::SetControls;

    void UpdateExportButtons();
    // The export parameters dialog was confirmed with OK. A running export ends its session (the
    // END rows of the runs going); while receiving, an export left enabled opens again at once with
    // the new parameters, so every later connection still has its rows. An export that ends here
    // says so in the trace and on the page.
    void OnExportParametersConfirmed();

private:
    bool Receiving() const { return m_receiving && m_receiving(); }

    std::function<bool()> m_receiving;
};

} // namespace ondara
