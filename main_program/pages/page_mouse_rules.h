#pragma once

// What a click or a mouse move over a connection page means: which row label it hits, which
// column-header menu it opens, which header lights up, and the two states of the row drag-copy.
// Rectangles are plain numbers so the rules run without widgets.

#include "main_program/core/context_image.h"
#include "main_program/pages/row_edit_commands.h"

#include <array>
#include <optional>

namespace ondara {

// Edges included on all four sides.
struct PageRect {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;

    bool IsEmpty() const { return right < left || bottom < top; }
};

// The three column headers and the arrows beside them, indexed by HeaderMenu.
struct HeaderAreas {
    std::array<PageRect, 3> header{};
    std::array<PageRect, 3> arrow{};
};

// The first row whose label holds the point: between the left and right edges of the first label
// and between the top and bottom of the row's own label. -1 for none.
int LabelRowAt(const std::array<PageRect, kCnxCount>& labels, int x, int y);

// From the header's left edge to its arrow's right edge, within the header's height.
bool InHeaderArea(const HeaderAreas& areas, HeaderMenu header, int x, int y);

// The menu a click opens; the Addresses menu only while row #01 is usable.
std::optional<HeaderMenu> HeaderMenuAt(const HeaderAreas& areas, int x, int y, bool firstRowUsable);

// The hover feedback of the headers: a header is hot (drawn white with its arrow) while the
// pointer is inside its area; the Addresses header follows the pointer only while row #01 is
// usable.
class HeaderHover final {
public:
    // Returns the headers whose state changed.
    std::array<bool, 3> Update(const HeaderAreas& areas, int x, int y, bool firstRowUsable);
    bool IsHot(HeaderMenu header) const { return m_hot[static_cast<int>(header)]; }

private:
    std::array<bool, 3> m_hot{};
};

// The drag-copy: a click on a pickable label picks its row, a second click on it drops the pick,
// a click on another row's label copies the picked row onto that row (unless the row is busy,
// which keeps the pick).
enum class LabelClickOutcome { Cancelled, Picked, Ignored, Copy, TargetBusy };

struct LabelClickResult {
    LabelClickOutcome outcome = LabelClickOutcome::Ignored;
    int source = -1; // for Copy: the row to copy from; the pick is dropped already
};

class RowPick final {
public:
    LabelClickResult Click(int row, bool pickable, bool targetBusy);
    int Picked() const { return m_picked; }
    void Drop() { m_picked = -1; }

private:
    int m_picked = -1;
};

} // namespace ondara
