#pragma once

// Whether a window shows each of its texts whole, as its widgets lie now: a label's text inside
// the label (a wrapped one as high as its text is at the label's width), a wrapped text control's
// lines, a button's or a check box's caption, a read-only field's or a drop-down list's value. A
// value cut to its room passes only when it shows that with a visible "…" and shows whole in its
// tooltip.

#include <string>
#include <vector>

class QWidget;

namespace ondara::test {

// One line for each text of the window (shown, or hidden only by a scroll area's view) that is
// cut: what it is, its text, its size and the size it needs. Empty when every text is whole.
std::vector<std::string> CutTexts(const QWidget& window);

} // namespace ondara::test
