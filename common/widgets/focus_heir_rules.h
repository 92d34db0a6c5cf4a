#pragma once

// Who takes the focus from a control that is disabled while it holds it, in a view the user has
// scrolled: the rules alone, without any widget. The view must not move for it, so only a control
// it shows can take over.

#include <QRect>

#include <cstddef>
#include <optional>
#include <span>

namespace ondara {

struct FocusCandidate {
    bool takesFocus = false; // enabled, shown and reached with Tab
    QRect place;             // in the view's coordinates
    bool inContent = true;   // false: outside the scrolled content, always in sight
};

// The control shows in the view: at least half of it across and down, or of the view where it is
// larger.
bool ShownInView(const QRect& control, const QRect& view);

struct FocusHeirChoice {
    std::optional<std::size_t> heir; // none: the view itself holds the focus
    // The heir stands in until the control or its pair's other half is enabled again, which then
    // takes the focus back (a row's Stop button greyed until its connection has ended).
    bool standIn = false;
};

// `candidates`: the control that lost the focus and its pair's other half (a Stop button for its
// Start), `pairCount` of them, then the controls after it in tab order. The first that takes the
// focus and shows is the heir.
FocusHeirChoice FocusHeir(std::span<const FocusCandidate> candidates, std::size_t pairCount,
                          const QRect& view);

} // namespace ondara
