/*
 * Turns the stored traffic histories and the graph settings of a ContextImage into what a graph
 * needs: curves, pixel points, grid lines, axis labels and the check of user limits. GraphCurves
 * picks the histories for the chosen view and has GraphPointValues average each one, starting at
 * the slot GraphFirstSlot finds. GraphCurvePoints then maps those averages into an area, using a
 * range from GraphScaleRange. The functions keep no state, so curves and grid move in step only
 * when called with the same history index and period. Ranges are in kilobits and histories in
 * bits, and the unit base converts between them.
 */
#include "main_program/statistics/graph_model.h"

#include "main_program/core/formatting.h"
#include "main_program/core/units.h"
#include "main_program/engine/traffic_history.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/resources/strings.h"

#include <algorithm>
#include <charconv>

namespace ondara {

namespace {

constexpr int kStringTimeUnit = 218;
constexpr ColorRef kConnectionColours[8] = {0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00,
                                            0xFFFF00, 0xFF00FF, 0xFF0000, 0xC0C0C0};

// std::to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
// terminator, hence the string is built from the end pointer. A value too long for the buffer
// gives "0.00".
std::string TwoDecimals(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.00");
}

// x is in kilobits per second. The thresholds are decimal for both kinds of units, while the
// division uses the unit base: with a base of 1,000, 2,500 becomes "2.50" with the megabit unit.
std::string UserLabel(double x, std::uint32_t usedUnit) {
    const double d = UnitBase(usedUnit);
    if (x >= 1000000.0) {
        return TwoDecimals(x / d / d) + " " + std::string(UnitText(UnitWord::GigaBitRate, usedUnit));
    }
    if (x >= 1000.0) {
        return TwoDecimals(x / d) + " " + std::string(UnitText(UnitWord::MegaBitRate, usedUnit));
    }
    return TwoDecimals(x) + " " + std::string(UnitText(UnitWord::KiloBitRate, usedUnit));
}

} // namespace

// Colours repeat after eight connections: 1 and 9 share one, and GraphConnectionDotted tells them
// apart. An index out of range gives 0.
ColorRef GraphConnectionColour(int n) {
    return n >= 0 && n < kCnxCount ? kConnectionColours[n % 8] : 0;
}

bool GraphConnectionDotted(int n) {
    return n >= 8;
}

std::int32_t SafeGraphPeriod(std::int32_t period) {
    return std::clamp<std::int32_t>(period, 1, 60);
}

// Any scale outside the known set falls back to 10, so the switches on its result can leave 10 or
// -1 to their default branch.
std::int32_t SafeGraphScale(std::int32_t scale) {
    switch (scale) {
    case -1:
    case 10:
    case 100:
    case 1000:
    case 10000:
        return scale;
    default:
        return 10;
    }
}

// The limits are corrected one by one and not compared: 8 and 3 become minimum 8 and maximum 5.
// GraphScaleRange deals with such a crossed pair.
void NormaliseGraphUserRange(ContextImage& image) {
    if (image.graphUserMaximum <= 4) {
        image.graphUserMaximum = 5;
    }
    if (image.graphUserMinimum < 0) {
        image.graphUserMinimum = 0;
    }
}

GraphRange GraphScaleRange(std::int32_t scale, std::int32_t userMinimum, std::int32_t userMaximum,
                           std::uint32_t usedUnit) {
    const bool binary = BinaryUnits(usedUnit);
    switch (SafeGraphScale(scale)) {
    case -1: {
        GraphRange range{static_cast<double>(userMaximum), static_cast<double>(userMinimum)};
        // An empty range would give no scale at all (a division by zero).
        if (range.top <= range.bottom) {
            // A minimum of 8 with a maximum of 5 gives the range 8 to 9.
            range.top = range.bottom + 1.0;
        }
        return range;
    }
    case 100:
        return {binary ? 102400.0 : 100000.0, 0.0};
    case 1000:
        return {binary ? 1048576.0 : 1000000.0, 0.0};
    case 10000:
        return {binary ? 10485760.0 : 10000000.0, 0.0};
    default:
        return {binary ? 10240.0 : 10000.0, 0.0};
    }
}

std::array<std::string, kGraphLabels> GraphScaleLabels(std::int32_t scale, std::int32_t userMinimum,
                                                       std::int32_t userMaximum, std::uint32_t usedUnit) {
    const std::string mega(UnitText(UnitWord::MegaBitRate, usedUnit));
    const std::string giga(UnitText(UnitWord::GigaBitRate, usedUnit));
    // The top label is passed as text because its unit can differ from the rest: scale 1000 gives
    // 1 in gigabits, then 800, 600, 400, 200 and 0 in megabits.
    auto fixed = [](const std::string& topUnit, const char* top, int step, const std::string& unit) {
        std::array<std::string, kGraphLabels> labels;
        labels[0] = std::string(top) + " " + topUnit;
        for (int i = 1; i < kGraphLabels; ++i) {
            labels[static_cast<std::size_t>(i)] = std::to_string((kGraphLabels - 1 - i) * step) + " " + unit;
        }
        return labels;
    };
    switch (SafeGraphScale(scale)) {
    case 10:
        return fixed(mega, "10", 2, mega);
    case 100:
        return fixed(mega, "100", 20, mega);
    case 1000:
        return fixed(giga, "1", 200, mega);
    case 10000:
        return fixed(giga, "10", 2, giga);
    default:
        break;
    }
    const GraphRange range = GraphScaleRange(-1, userMinimum, userMaximum, usedUnit);
    // A step is one tenth of the range, the distance of two neighbouring horizontal grid lines,
    // and the labels take every second one. For 0 to 5,000 the step is 500 and the second label
    // stands for 4,000.
    const double step = (range.top - range.bottom) / 10.0;
    return {UserLabel(range.top, usedUnit),
            UserLabel(range.bottom + 8 * step, usedUnit),
            UserLabel(range.bottom + 6 * step, usedUnit),
            UserLabel(range.bottom + 4 * step, usedUnit),
            UserLabel(range.bottom + 2 * step, usedUnit),
            UserLabel(range.bottom, usedUnit)};
}

std::string GraphTimeUnitLine(std::int32_t period) {
    // Widened to 64 bits before the multiplications. For period 2 the first duration passed is
    // 60,000, the second covers the whole graph width.
    const auto p = static_cast<std::uint64_t>(SafeGraphPeriod(period));
    return FormatText(LoadString(kStringTimeUnit), FormatDuration(30 * p * 1000).c_str(),
                      FormatDuration(kGraphPeriods * p * 1000).c_str());
}

// The value is 64-bit, so an entry beyond the int32 range is compared as it is and refused. The
// upper bound is one below the largest maximum, which leaves room for a maximum above it.
bool GraphUserMinimumValid(std::int64_t value, std::int32_t userMaximum, std::uint32_t usedUnit) {
    return value >= 0 && value < userMaximum && value <= (BinaryUnits(usedUnit) ? 10485759 : 9999999);
}

bool GraphUserMaximumValid(std::int64_t value, std::int32_t userMinimum, std::uint32_t usedUnit) {
    return value > 0 && value > userMinimum && value <= (BinaryUnits(usedUnit) ? 10485760 : 10000000);
}

// Slots are averaged in groups of p, and the window is aligned to the end of the group holding the
// index. With index 47 and p 10 the start lies kGraphPeriods groups before slot 50, and stays
// there for indexes 40 to 49. Without this alignment each new sample would regroup the slots and
// change points already drawn. Adding kHistorySize before the modulo allows for a start before
// slot 0.
int GraphFirstSlot(std::int32_t historyIndex, std::int32_t period) {
    const int p = SafeGraphPeriod(period);
    const int index = std::clamp<std::int32_t>(historyIndex, 0, kHistorySize - 1);
    return (index + kHistorySize - kGraphPeriods * p + p - index % p) % kHistorySize;
}

// Each point is the mean of p consecutive slots, oldest first, with the slot wrapping at the end
// of the ring. history must hold kHistorySize values.
std::array<double, kGraphPoints> GraphPointValues(const double* history, std::int32_t historyIndex,
                                                  std::int32_t period) {
    const int p = SafeGraphPeriod(period);
    int slot = GraphFirstSlot(historyIndex, p);
    std::array<double, kGraphPoints> values{};
    for (double& value : values) {
        double sum = 0.0;
        for (int k = 0; k < p; ++k) {
            sum += history[slot];
            slot = (slot + 1) % kHistorySize;
        }
        value = p == 1 ? sum : sum / p;
    }
    return values;
}

std::vector<GraphPoint> GraphCurvePoints(const std::array<double, kGraphPoints>& values,
                                         const GraphArea& area, const GraphRange& range,
                                         std::uint32_t usedUnit) {
    const double f = UnitBase(usedUnit);
    // The two pixels taken off here match the base line at bottom - 2. For an area from 0 to 202,
    // a range of 0 to 10,000 and a unit base of 1,000, the value 5,025,000 has offset 100.5 and
    // lands at y 100.
    const double height = area.bottom - area.top - 2;
    const double width = area.right - area.left;
    const double pixelsPerBps = height / ((range.top - range.bottom) * f);
    const double minBps = range.bottom * f;
    const int base = area.bottom - 2;
    std::vector<GraphPoint> points;
    points.reserve(values.size());
    double x = area.left;
    for (const double v : values) {
        // Kept within int range before the truncation; far values are clipped anyway.
        const double offset = std::clamp((v - minBps) * pixelsPerBps, -1.0e9, 1.0e9);
        const int y = base - static_cast<int>(offset);
        GraphPoint point{static_cast<int>(x), y, GraphClip::None};
        // A value that reaches the top line already counts as clipped and is put two pixels below
        // it.
        if (y <= area.top) {
            point.clip = GraphClip::High;
            point.y = area.top + 2;
        } else if (y >= base && range.bottom > 0.0 && v <= minBps) {
            point.clip = GraphClip::Low;
            point.y = base;
        }
        points.push_back(point);
        // x stays a double and is truncated per point, so rounding errors do not add up across the
        // width.
        x += width / kGraphPeriods;
    }
    return points;
}

std::vector<int> GraphVerticalGrid(const GraphArea& area, std::int32_t historyIndex, std::int32_t period) {
    const int p = SafeGraphPeriod(period);
    const double width = area.right - area.left;
    // The integer division moves the grid once per group of p slots, together with the curve:
    // indexes 40 to 49 at period 10 give the same position. The jump from 0 back to 29 is seamless
    // when a grid step, width / 11, equals 30 periods.
    double x = area.left + (width / kGraphPeriods) * ((kHistorySize - historyIndex / p) % 30);
    std::vector<int> xs;
    for (int i = 0; i < 12 && static_cast<int>(x) <= area.right; ++i) {
        xs.push_back(static_cast<int>(x));
        x += width / 11;
    }
    return xs;
}

// Eleven lines from the top to bottom - 2, the base line of GraphCurvePoints.
std::vector<int> GraphHorizontalGrid(const GraphArea& area) {
    const double height = area.bottom - area.top - 2;
    std::vector<int> ys;
    for (int i = 0; i <= 10; ++i) {
        ys.push_back(area.top + static_cast<int>(i * height / 10));
    }
    return ys;
}

std::array<int, kGraphLabels> GraphLabelTops(const GraphArea& area, int labelHeight) {
    const std::vector<int> lines = GraphHorizontalGrid(area);
    std::array<int, kGraphLabels> tops{};
    for (std::size_t i = 0; i < tops.size(); ++i) {
        tops[i] = lines[2 * i] - labelHeight / 2;
    }
    return tops;
}

const std::uint8_t* GraphSelection(const ContextImage& image) {
    switch (image.graphView) {
    case 1:
        return image.graphCnxSender;
    case 2:
        return image.graphCnxReceiver;
    default:
        return image.graphCnxBoth;
    }
}

// True when the sum setting must flip on entering the view, so that the sum is shown exactly when
// no connection is selected there. With a selection and the sum on, or with neither, it returns
// true.
bool GraphViewTogglesSum(const ContextImage& image, std::int32_t view) {
    const std::uint8_t* selection = view == 2 ? image.graphCnxReceiver : image.graphCnxSender;
    const bool any = std::any_of(selection, selection + kCnxCount, [](std::uint8_t b) { return b != 0; });
    const bool sum = image.graphShowsSum != 0;
    return any == sum;
}

std::vector<GraphCurve> GraphCurves(const TrafficState& traffic, const ContextImage& image) {
    const std::int32_t p = SafeGraphPeriod(image.graphRefreshPeriod);
    // Read once, so that all curves of this call cover the same slots even if the index advances
    // meanwhile.
    const std::int32_t index = traffic.HistoryIndex;
    std::vector<GraphCurve> curves;
    const std::int32_t view = image.graphView;
    // The combined view ignores the selection, the sum and the direction settings: it holds the
    // total receive curve, then the total transmit curve.
    if (view != 1 && view != 2) {
        curves.push_back({GraphPointValues(traffic.TotalRxHistory.Values(), index, p), kGraphRxColour});
        curves.push_back({GraphPointValues(traffic.TotalTxHistory.Values(), index, p), kGraphTxColour});
        return curves;
    }
    const auto& histories = view == 1 ? traffic.SenderHistories : traffic.ReceiverHistories;
    const bool tx = image.graphShowsTx != 0;
    auto historyOf = [&](int n) -> const double* {
        const CnxTrafficHistory& h = histories[static_cast<std::size_t>(n)];
        return tx ? h.txHistory.Values() : h.rxHistory.Values();
    };
    if (image.graphShowsSum != 0) {
        // The mean of a sum is the sum of the means.
        GraphCurve sum{{}, tx ? kGraphTxColour : kGraphRxColour};
        // The sum runs over all connections, whether selected or not.
        for (int n = 0; n < kCnxCount; ++n) {
            const auto values = GraphPointValues(historyOf(n), index, p);
            for (int i = 0; i < kGraphPoints; ++i) {
                sum.values[static_cast<std::size_t>(i)] += values[static_cast<std::size_t>(i)];
            }
        }
        curves.push_back(sum);
        return curves;
    }
    const std::uint8_t* selection = GraphSelection(image);
    for (int n = 0; n < kCnxCount; ++n) {
        if (selection[n] != 0) {
            curves.push_back({GraphPointValues(historyOf(n), index, p), GraphConnectionColour(n), n < 8,
                              GraphConnectionDotted(n)});
        }
    }
    return curves;
}

} // namespace ondara
