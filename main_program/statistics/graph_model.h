#pragma once

// The throughput graph without its widgets: which complete periods become points, their values
// and pixel positions with clipping, the grid, the fixed and user-defined scales with their labels,
// the time-unit line, the views and the colour tables.

#include "main_program/core/context_image.h"
#include "main_program/statistics/statistic_cells.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

struct TrafficState;

inline constexpr int kGraphPeriods = 330;
inline constexpr int kGraphPoints = 329; // the current, incomplete period is not drawn
inline constexpr int kGraphLabels = 6;

inline constexpr ColorRef kGraphGridColour = 0x646464;
inline constexpr ColorRef kGraphTxColour = 0x00C000;
inline constexpr ColorRef kGraphRxColour = 0x00FFFF;
inline constexpr ColorRef kGraphClipColour = 0x0000FF;
inline constexpr ColorRef kGraphBackground = 0x000000;

// Colour of connection n (0..15); #01..#08 solid width 2, #09..#16 dotted width 1.
ColorRef GraphConnectionColour(int n);
bool GraphConnectionDotted(int n);

// A graph period read from a context file, brought into 1..60 s.
std::int32_t SafeGraphPeriod(std::int32_t period);
// Any scale but 10, 100, 1000, 10000 and -1 (user-defined) counts as 10.
std::int32_t SafeGraphScale(std::int32_t scale);
// The stored user range as the page starts from it: maximum at least 5, minimum at least 0.
void NormaliseGraphUserRange(ContextImage& image);

// Range of the vertical axis in kb/s (Kib/s with binary units; usedUnit as in core/units.h). A user range
// whose bottom is not below its top (a file written elsewhere) is drawn as bottom .. bottom + 1.
struct GraphRange {
    double top = 0.0;
    double bottom = 0.0;
};
GraphRange GraphScaleRange(std::int32_t scale, std::int32_t userMinimum, std::int32_t userMaximum,
                           std::uint32_t usedUnit);

// The six labels, top to bottom (100 %, 80 %, ... 0 %).
std::array<std::string, kGraphLabels> GraphScaleLabels(std::int32_t scale, std::int32_t userMinimum,
                                                       std::int32_t userMaximum, std::uint32_t usedUnit);
// String 218 for graph period P: one unit is 30 points, the graph 330 points.
std::string GraphTimeUnitLine(std::int32_t period);

// Typed values of the two range edits.
bool GraphUserMinimumValid(std::int64_t value, std::int32_t userMaximum, std::uint32_t usedUnit);
bool GraphUserMaximumValid(std::int64_t value, std::int32_t userMinimum, std::uint32_t usedUnit);

// The first history slot of the leftmost point: the 329 complete periods that end just before the
// period holding historyIndex.
int GraphFirstSlot(std::int32_t historyIndex, std::int32_t period);
// The means of the 329 complete periods of one history, oldest first.
std::array<double, kGraphPoints> GraphPointValues(const double* history, std::int32_t historyIndex,
                                                  std::int32_t period);

struct GraphArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class GraphClip { None, High, Low };
struct GraphPoint {
    int x = 0;
    int y = 0;
    GraphClip clip = GraphClip::None; // a segment to a clipped point is drawn with the clip pen
};
std::vector<GraphPoint> GraphCurvePoints(const std::array<double, kGraphPoints>& values,
                                         const GraphArea& area, const GraphRange& range,
                                         std::uint32_t usedUnit);

// The x of the vertical grid lines (30 points apart, moving with the curve) and the y of the 11
// horizontal ones.
std::vector<int> GraphVerticalGrid(const GraphArea& area, std::int32_t historyIndex, std::int32_t period);
std::vector<int> GraphHorizontalGrid(const GraphArea& area);
// The top of each of the six scale labels, labelHeight high, beside a graph drawn in `area` (in
// the labels' coordinates): each centred on the grid line it names, 100 % on the top line, 0 % on
// the bottom one, whatever the graph's size.
std::array<int, kGraphLabels> GraphLabelTops(const GraphArea& area, int labelHeight);

// One curve to draw: its values and its pen.
struct GraphCurve {
    std::array<double, kGraphPoints> values{};
    ColorRef colour = kGraphTxColour;
    bool wide = false;   // width 2 (connections #01..#08)
    bool dotted = false; // connections #09..#16
};
// The curves of the current view, in drawing order, from the throughput histories.
std::vector<GraphCurve> GraphCurves(const TrafficState& traffic, const ContextImage& image);

// The selection array of a view (0 both, 1 sender, 2 receiver; any other value counts as 0).
const std::uint8_t* GraphSelection(const ContextImage& image);
// Switching to the sender or receiver view: the sum curve is toggled when the view has no selected
// connection and shows no sum, or has one and shows the sum.
bool GraphViewTogglesSum(const ContextImage& image, std::int32_t view);

} // namespace ondara
