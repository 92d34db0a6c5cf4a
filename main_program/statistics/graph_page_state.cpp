/*
 * Turns user actions on the graph page into changes of the settings in the image and of what the
 * controls show in m_view, and counts the redraws asked for. InitControls comes first: it fills
 * m_view from the stored settings and keeps the field texts that the Apply methods later read.
 * Both range fields go through ApplyRange. The view handlers write graphView before they refresh
 * the check boxes, because the selection is looked up by it. GraphRedrawClock shares no state with
 * the page.
 */
#include "main_program/statistics/graph_page_state.h"

#include "main_program/core/units.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/statistics/export_parameters_rules.h"

#include <algorithm>

namespace ondara {

GraphPageState::GraphPageState(TrafficState& traffic, ContextImage& image,
                               const std::atomic<std::uint32_t>& usedUnit)
    : m_traffic(traffic), m_image(image), m_usedUnit(usedUnit) {}

GraphPageState::FieldTexts GraphPageState::InitControls() {
    NormaliseGraphUserRange(m_image);
    const bool binary = BinaryUnits(m_usedUnit.load());
    // 10 x 1024 x 1024 = 10,485,760 Kib/s, that is 10 Gib/s; the minimum stops one below the
    // maximum.
    m_view.minimumLimit = binary ? 10485759 : 9999999;
    m_view.maximumLimit = binary ? 10485760 : 10000000;
    m_view.minimumLength = binary ? 8 : 7;
    m_view.maximumLength = 8;
    FieldTexts texts{std::to_string(m_image.graphUserMinimum), std::to_string(m_image.graphUserMaximum),
                     std::to_string(m_image.graphRefreshPeriod)};
    m_minimumText = texts.minimum;
    m_maximumText = texts.maximum;
    m_periodText = texts.period;
    ApplyGraphPeriod();

    if (binary) {
        m_view.fixedScaleCaptions = {"10 Mib/s", "100 Mib/s", "1 Gib/s", "10 Gib/s"};
        m_view.minimumCaption = "Minimum Value (from 0 to 10,485,759 Kib/s):";
        m_view.maximumCaption = "Maximum Value (from 1 to 10,485,760 Kib/s):";
    } else {
        m_view.fixedScaleCaptions = {"10 Mb/s", "100 Mb/s", "1 Gb/s", "10 Gb/s"};
        m_view.minimumCaption = "Minimum Value (from 0 to 9,999,999 kb/s):";
        m_view.maximumCaption = "Maximum Value (from 1 to 10,000,000 kb/s):";
    }
    // Checked against each other as stored; the stored scale stays.
    ApplyRange(true, false);
    ApplyRange(false, false);

    // A stored scale that no button stands for, say 50, falls to 10, and OnFixedScale writes that
    // back to the image.
    switch (m_image.graphScale) {
    case -1:
        OnUserScale();
        break;
    case 100:
    case 1000:
    case 10000:
        OnFixedScale(m_image.graphScale);
        break;
    default:
        OnFixedScale(10);
        break;
    }
    // With a refused or empty maximum, OnUserScale returns without building labels, so they are
    // built here in any case.
    UpdateScaleLabels();

    m_view.view = m_image.graphView == 1 || m_image.graphView == 2 ? m_image.graphView : 0;
    ShowSelection();
    m_view.txChecked = m_image.graphShowsTx != 0;
    m_view.sumChecked = m_image.graphShowsSum != 0;
    SetViewEnabling();
    Redraw();
    return texts;
}

// An empty text, 0 or 61 leaves the stored period and its time-unit line as they were; 60 is
// taken. The test is on 64 bits, before the value is narrowed.
void GraphPageState::ApplyGraphPeriod() {
    if (m_periodText.empty()) {
        return;
    }
    const std::int64_t v = ReadDecimalText(m_periodText);
    if (v < 1 || v > 60) {
        return; // the field's own range check shows the bad value
    }
    m_image.graphRefreshPeriod = static_cast<std::int32_t>(v);
    m_view.timeUnitLine = GraphTimeUnitLine(m_image.graphRefreshPeriod);
    Redraw();
}

void GraphPageState::ApplyUserMinimum() {
    ApplyRange(true, true);
}

void GraphPageState::ApplyUserMaximum() {
    ApplyRange(false, true);
}

// Tests one typed bound against the stored other one. Refused, it is marked invalid and the stored
// bound stays; accepted, it goes to the image with `store` and makes the scale user-defined. Empty
// text changes nothing, not even an earlier mark.
void GraphPageState::ApplyRange(bool minimum, bool store) {
    const std::string& text = minimum ? m_minimumText : m_maximumText;
    if (text.empty()) {
        return;
    }
    const std::int64_t v = ReadDecimalText(text);
    const std::uint32_t unit = m_usedUnit.load();
    const bool valid = minimum ? GraphUserMinimumValid(v, m_image.graphUserMaximum, unit)
                               : GraphUserMaximumValid(v, m_image.graphUserMinimum, unit);
    bool& invalid = minimum ? m_view.minimumInvalid : m_view.maximumInvalid;
    if (!valid) {
        invalid = true; // the settings and the scale stay
        return;
    }
    if (store) {
        (minimum ? m_image.graphUserMinimum : m_image.graphUserMaximum) = static_cast<std::int32_t>(v);
        m_image.graphScale = -1;
    }
    UpdateScaleLabels();
    // Cleared before the other bound is tried, which ends the recursion: the nested call finds
    // this flag false. Suppose a minimum of 200 was refused against a stored maximum of 100. Once
    // 300 is accepted as maximum, the text 200 is tested again, now against 300.
    invalid = false;
    // A pair that has become consistent turns valid together.
    const bool otherInvalid = minimum ? m_view.maximumInvalid : m_view.minimumInvalid;
    if (otherInvalid) {
        ApplyRange(!minimum, store);
    }
}

void GraphPageState::UpdateScaleLabels() {
    m_view.scaleLabels = GraphScaleLabels(m_image.graphScale, m_image.graphUserMinimum,
                                          m_image.graphUserMaximum, m_usedUnit.load());
    Redraw();
}

void GraphPageState::RefreshLabels() {
    UpdateScaleLabels();
}

// The place in kGraphFixedScales is the button number: 1000 gives button 2. The user range in the
// image is kept for a return to it.
void GraphPageState::OnFixedScale(std::int32_t scale) {
    const auto it = std::find(kGraphFixedScales.begin(), kGraphFixedScales.end(), scale);
    if (it == kGraphFixedScales.end()) {
        return;
    }
    m_view.scaleButton = static_cast<int>(it - kGraphFixedScales.begin());
    m_view.rangeFieldsEnabled = false;
    m_image.graphScale = scale;
    UpdateScaleLabels();
}

// The button changes at once, but graphScale turns to -1 only when ApplyRange accepts the maximum
// text.
void GraphPageState::OnUserScale() {
    m_view.scaleButton = 4;
    m_view.rangeFieldsEnabled = true;
    ApplyUserMaximum();
}

// Must pick the same array as GraphSelection, or a click would change another view's selection
// than the one shown.
std::uint8_t* GraphPageState::CurrentSelection() {
    switch (m_image.graphView) {
    case 1:
        return m_image.graphCnxSender;
    case 2:
        return m_image.graphCnxReceiver;
    default:
        return m_image.graphCnxBoth;
    }
}

void GraphPageState::ShowSelection() {
    const std::uint8_t* selection = GraphSelection(m_image);
    for (int n = 0; n < kCnxCount; ++n) {
        m_view.connectionChecked[static_cast<std::size_t>(n)] = selection[n] != 0;
    }
}

// Reads m_view.view and graphShowsSum, so callers set both beforehand. The check boxes need a
// single direction without the sum curve.
void GraphPageState::SetViewEnabling() {
    const bool single = m_view.view != 0;
    m_view.txRxEnabled = single;
    m_view.sumEnabled = single;
    m_view.connectionsEnabled = single && m_image.graphShowsSum == 0;
}

void GraphPageState::OnViewBoth() {
    m_image.graphView = 0;
    m_view.view = 0;
    ShowSelection();
    SetViewEnabling();
    Redraw();
}

void GraphPageState::OnViewSender() {
    m_image.graphView = 1;
    m_view.view = 1;
    ShowSelection();
    // A view without selected connections opens on the sum curve, one with them on their curves.
    if (GraphViewTogglesSum(m_image, 1)) {
        // Flips the sum on or off, and comes before SetViewEnabling, which depends on the result.
        OnSumOfAllConnections();
    }
    SetViewEnabling();
    Redraw();
}

void GraphPageState::OnViewReceiver() {
    m_image.graphView = 2;
    m_view.view = 2;
    ShowSelection();
    if (GraphViewTogglesSum(m_image, 2)) {
        OnSumOfAllConnections();
    }
    SetViewEnabling();
    Redraw();
}

void GraphPageState::OnShowTx() {
    m_image.graphShowsTx = 1;
    m_view.txChecked = true;
    Redraw();
}

void GraphPageState::OnShowRx() {
    m_image.graphShowsTx = 0;
    m_view.txChecked = false;
    Redraw();
}

void GraphPageState::OnSumOfAllConnections() {
    m_image.graphShowsSum = m_image.graphShowsSum != 0 ? 0 : 1;
    m_view.sumChecked = m_image.graphShowsSum != 0;
    m_view.connectionsEnabled = m_image.graphShowsSum == 0;
    Redraw();
}

void GraphPageState::OnCnxCheck(int n) {
    if (n < 0 || n >= kCnxCount) {
        return;
    }
    std::uint8_t& selected = CurrentSelection()[n];
    selected = selected != 0 ? 0 : 1;
    m_view.connectionChecked[static_cast<std::size_t>(n)] = selected != 0;
    Redraw();
}

void GraphPageState::OnResetDisplay() {
    ClearThroughputHistories(m_traffic);
    Redraw();
}

// Whole seconds are compared: with period 5 and a start at 1000 ms, 5999 gives 4 and is refused,
// 6000 gives 5 and is due. The clock restarts from the call's own time, so a late call at 6300
// makes the next one due at 11300.
bool GraphRedrawClock::Due(std::uint64_t nowMs, std::int32_t period) {
    if (!m_last) {
        m_last = nowMs;
        return false;
    }
    const auto p = static_cast<std::uint64_t>(SafeGraphPeriod(period));
    if ((nowMs - *m_last) / 1000 < p) {
        return false;
    }
    m_last = nowMs;
    return true;
}

} // namespace ondara
