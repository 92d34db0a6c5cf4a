#pragma once

// What a scenario list draws for one line: coloured segments placed one after the other, the
// first at the line's indent edge and each next one 4 pixels after the previous one's right edge.
// Empty segments are kept, because they still take their 4-pixel gap.

#include "automation/engine/command_text_parts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ondara {

enum class SegmentKind { kKeyword, kValue, kComment };

struct LineSegment {
    SegmentKind kind;
    std::string text;

    bool operator==(const LineSegment&) const = default;
};

// The countdown of a running WAIT of the list, in whole seconds times 1,000.
struct WaitCountdown {
    bool shown = false;
    std::int32_t elapsedMs = 0;
    std::int32_t remainingMs = 0;
};

// Colours as COLORREF values (0x00BBGGRR).
inline constexpr std::uint32_t kKeywordColour = 0x800000; // navy
inline constexpr std::uint32_t kValueColour = 0x000000;   // black
inline constexpr std::uint32_t kCommentColour = 0x00C000; // green
inline constexpr std::uint32_t kHighlightTextColour = 0xFFFFFF;
inline constexpr std::uint32_t kCurrentMarkerColour = 0x00C000;
inline constexpr std::uint32_t kFailedLineColour = 0x0000FF; // red: background and marker of a failed line

inline constexpr int kLineMargin = 50; // the marker triangle lives left of it
inline constexpr int kIndentWidth = 40;
inline constexpr int kSegmentGap = 4;

std::uint32_t SegmentColour(SegmentKind kind, bool highlighted);
// Left edge of a line's first segment.
std::int64_t LineLeftEdge(std::int32_t indent);

// The segments after the keyword of a command line.
std::vector<LineSegment> FormatCommandLine(const CommandRecord& record, const LineTextSettings& settings,
                                           bool highlighted, const WaitCountdown& countdown);

// Every segment of a line: "-- comment" alone for comment lines and the placeholder, else the
// keyword, the parameter segments and "-- comment" when there is one.
std::vector<LineSegment> CommandLineSegments(const CommandRecord& record, const LineTextSettings& settings,
                                             bool highlighted, const WaitCountdown& countdown);

} // namespace ondara
