#pragma once

// The "Throughput Graphics" page without its widgets: what each control shows (checks, enabling,
// captions, labels, the time-unit line, the invalid look of the range fields) and what each user
// action changes in the page's settings, which live in the configuration image.

#include "main_program/core/context_image.h"
#include "main_program/statistics/graph_model.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ondara {

struct TrafficState;

inline constexpr int kGraphScaleButtons = 5; // 10 Mb/s, 100 Mb/s, 1 Gb/s, 10 Gb/s, user-defined
inline constexpr std::array<std::int32_t, 4> kGraphFixedScales = {10, 100, 1000, 10000};

// What the page's controls show.
struct GraphControlsView {
    // Scale choice: the checked button (0..3 fixed scales, 4 user-defined) and the range fields.
    int scaleButton = 0;
    bool rangeFieldsEnabled = false;
    std::array<std::string, 4> fixedScaleCaptions;
    std::string minimumCaption;
    std::string maximumCaption;
    bool minimumInvalid = false;
    bool maximumInvalid = false;
    // Limits of the numeric fields (their own range checks) and their lengths.
    std::int32_t minimumLimit = 9999999;
    std::int32_t maximumLimit = 10000000;
    int minimumLength = 7;
    int maximumLength = 8;

    std::array<std::string, kGraphLabels> scaleLabels;
    std::string timeUnitLine;

    int view = 0; // the checked view button: 0 Sender+Receiver, 1 Sender, 2 Receiver
    std::array<bool, kCnxCount> connectionChecked{};
    bool connectionsEnabled = false;
    bool txChecked = true;
    bool txRxEnabled = false;
    bool sumChecked = false;
    bool sumEnabled = false;
};

class GraphPageState final {
public:
    // Reset Display clears traffic's histories, which the graph draws. usedUnit: the installation's
    // units as the program's context state holds them.
    GraphPageState(TrafficState& traffic, ContextImage& image, const std::atomic<std::uint32_t>& usedUnit);
    const TrafficState& Traffic() const { return m_traffic; }
    const std::atomic<std::uint32_t>& Units() const { return m_usedUnit; }

    // The page loaded from the settings; the field texts it returns go into the three fields.
    struct FieldTexts {
        std::string minimum;
        std::string maximum;
        std::string period;
    };
    FieldTexts InitControls();

    // The fields' current texts, as the user types them.
    void SetMinimumText(std::string text) { m_minimumText = std::move(text); }
    void SetMaximumText(std::string text) { m_maximumText = std::move(text); }
    void SetPeriodText(std::string text) { m_periodText = std::move(text); }

    // Leaving a field or Enter in it.
    void ApplyGraphPeriod();
    void ApplyUserMinimum();
    void ApplyUserMaximum();

    void OnFixedScale(std::int32_t scale);
    void OnUserScale();
    void OnViewBoth();
    void OnViewSender();
    void OnViewReceiver();
    void OnShowTx();
    void OnShowRx();
    void OnSumOfAllConnections();
    void OnCnxCheck(int n);
    // Every history sample to 0; the phase of the grid stays.
    void OnResetDisplay();
    // The unit system changed (general settings): the labels again.
    void RefreshLabels();

    const GraphControlsView& View() const { return m_view; }
    // How many times the page asked for the graph to be drawn again.
    int RedrawRequests() const { return m_redraws; }

private:
    void ApplyRange(bool minimum, bool store);
    void UpdateScaleLabels();
    void ShowSelection();
    void SetViewEnabling();
    void Redraw() { ++m_redraws; }
    std::uint8_t* CurrentSelection();

    TrafficState& m_traffic;
    ContextImage& m_image;
    const std::atomic<std::uint32_t>& m_usedUnit;
    GraphControlsView m_view;
    std::string m_minimumText;
    std::string m_maximumText;
    std::string m_periodText;
    int m_redraws = 0;
};

// The main window's timer asks for a graph redraw once per graph period.
class GraphRedrawClock final {
public:
    // True when `period` seconds (1..60) have passed since the last redraw it allowed; the first
    // call only starts the clock.
    bool Due(std::uint64_t nowMs, std::int32_t period);

private:
    std::optional<std::uint64_t> m_last;
};

} // namespace ondara
