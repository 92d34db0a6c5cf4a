/*
 * Works out in whole pixels, without painting, where button captions, braces and group box frames
 * go. The functions keep no state. For a group box, the alignment and caption width place a gap in
 * the top line, and the outer polyline runs from one end of that gap round the frame to the other.
 */
#include "main_program/controls/control_geometry.h"

namespace ondara {

// A one-line caption exactly as wide as the button counts as long and gets 3.
int SkinCaptionDrop(bool mainButton, int oneLineWidth, int buttonWidth, bool highlightCopy) {
    const int drop = mainButton && oneLineWidth < buttonWidth ? 10 : 3;
    return highlightCopy ? drop + 1 : drop;
}

// A size of 20 by 100 gives (0,0), (10,10), (10,40), (20,50), (10,60), (10,90), (0,100). Below a
// height of 40 the stem's points pass each other and the line folds back.
std::array<QPoint, 7> BracePoints(int w, int h) {
    return {QPoint(0, 0),     QPoint(w / 2, 10),         QPoint(w / 2, h / 2 - 10),
            QPoint(w, h / 2), QPoint(w / 2, h / 2 + 10), QPoint(w / 2, h - 10),
            QPoint(0, h)};
}

GroupBoxAlignment GroupBoxAlignmentOf(int value) {
    switch (value) {
    case 512:
        return GroupBoxAlignment::Right;
    case 768:
        return GroupBoxAlignment::Centre;
    default:
        return GroupBoxAlignment::Left;
    }
}

GroupBoxSegments ComputeGroupBox(const QRect& frame, int initialCaptionHeight, int captionWidth,
                                 GroupBoxAlignment alignment, bool flat) {
    // Rectangle edges: right and bottom are one past the last pixel.
    const int L = frame.left();
    const int T = frame.top();
    const int R = frame.left() + frame.width();
    const int B = frame.top() + frame.height();
    constexpr int w = 1;
    constexpr int margin = 8;

    GroupBoxSegments s;
    s.lineY = T + initialCaptionHeight / 2 - 1;
    switch (alignment) {
    case GroupBoxAlignment::Left:
        s.x1 = L + margin;
        s.x2 = s.x1 + captionWidth;
        break;
    case GroupBoxAlignment::Right:
        s.x2 = R - margin;
        s.x1 = s.x2 - captionWidth;
        break;
    case GroupBoxAlignment::Centre:
        s.x1 = (R - L - captionWidth) / 2;
        s.x2 = s.x1 + captionWidth;
        break;
    }
    const int y = s.lineY;
    const int x1 = s.x1;
    const int x2 = s.x2;
    if (flat) {
        s.chains.push_back({0, {{x1, y}, {L, y}, {L, B}, {R, B}, {R, y}, {x2, y}}});
        return s;
    }
    // Each highlight line lies one pixel right of or below its shadow line, which gives the etched
    // look.
    s.chains.push_back({0, {{x1, y}, {L, y}, {L, B - w}, {R - w, B - w}, {R - w, y}, {x2, y}}});
    s.chains.push_back({1, {{x1, y + w}, {L + w, y + w}, {L + w, B - 2 * w}}});
    s.chains.push_back({1, {{L + w, B}, {R, B}, {R, y + w}}});
    s.chains.push_back({1, {{R - 2 * w, y + w}, {x2, y + w}}});
    return s;
}

} // namespace ondara
