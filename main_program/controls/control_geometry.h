#pragma once

// Where the painted statics and buttons put their lines and captions, in the control's own pixels.

#include <QPoint>
#include <QRect>
#include <array>
#include <vector>

namespace ondara {

// --- skin buttons ---
// How far below the top the caption starts: captions are top-aligned, a short one on a main
// Start/Stop button sits lower to look centred. The disabled look's highlight copy is 1 pixel lower.
int SkinCaptionDrop(bool mainButton, int oneLineWidth, int buttonWidth, bool highlightCopy);

// --- arrow and brace statics ---
// A small triangle pointing down, at the same pixels whatever the control's size.
inline constexpr std::array<QPoint, 4> kArrowPolygon = {QPoint(1, 8), QPoint(7, 8), QPoint(4, 11),
                                                        QPoint(1, 8)};
std::array<QPoint, 7> BracePoints(int width, int height);

// --- group box ---
enum class GroupBoxAlignment { Left = 256, Right = 512, Centre = 768 };
GroupBoxAlignment GroupBoxAlignmentOf(int value); // anything unknown is left

struct GroupBoxSegments {
    int lineY = 0; // the top line, on which the caption is centred
    int x1 = 0;    // caption gap
    int x2 = 0;
    // Polylines by pen: 0 the shadow (outer) line, 1 the highlight (inner) line.
    std::vector<std::pair<int, std::vector<QPoint>>> chains;
};

// frame: where the lines go; initialCaptionHeight: the padded caption's height in the widget's
// font (places the top line); captionWidth: its width in the caption font (0 for no caption).
GroupBoxSegments ComputeGroupBox(const QRect& frame, int initialCaptionHeight, int captionWidth,
                                 GroupBoxAlignment alignment, bool flat);

} // namespace ondara
