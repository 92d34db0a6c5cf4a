#include "common/widgets/focus_heir_rules.h"

namespace ondara {

bool ShownInView(const QRect& control, const QRect& view) {
    // At least half of what of it could show, across and down: a button cut by a few pixels at the
    // edge still reads, and its focus frame shows.
    const QSize seen = view.intersected(control).size();
    const QSize could = control.size().boundedTo(view.size());
    return !seen.isEmpty() && 2 * seen.width() >= could.width() && 2 * seen.height() >= could.height();
}

FocusHeirChoice FocusHeir(std::span<const FocusCandidate> candidates, std::size_t pairCount,
                          const QRect& view) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const FocusCandidate& c = candidates[i];
        if (c.takesFocus && (!c.inContent || ShownInView(c.place, view))) {
            return {i, i >= pairCount};
        }
    }
    return {std::nullopt, true};
}

} // namespace ondara
