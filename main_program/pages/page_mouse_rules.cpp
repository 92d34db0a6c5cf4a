/*
 * Turns page coordinates into a row label, a header menu, a hover change or a step of the
 * two-click row copy. The hit tests keep no state, while HeaderHover remembers the hot flags and
 * RowPick the picked row between calls. Menu clicks and hover both go through InHeaderArea, so
 * they test the same area.
 */
#include "main_program/pages/page_mouse_rules.h"

namespace ondara {

// The first label alone sets the horizontal bounds, so while it is empty no row can be hit.
int LabelRowAt(const std::array<PageRect, kCnxCount>& labels, int x, int y) {
    const PageRect& first = labels[0];
    if (first.IsEmpty() || x < first.left || x > first.right) {
        return -1;
    }
    for (int n = 0; n < kCnxCount; ++n) {
        const PageRect& label = labels[static_cast<std::size_t>(n)];
        if (!label.IsEmpty() && y >= label.top && y <= label.bottom) {
            return n;
        }
    }
    return -1;
}

bool InHeaderArea(const HeaderAreas& areas, HeaderMenu header, int x, int y) {
    const auto i = static_cast<std::size_t>(header);
    const PageRect& h = areas.header[i];
    const PageRect& a = areas.arrow[i];
    if (h.IsEmpty()) {
        return false;
    }
    // The gap before the arrow counts too: with a header from 10 to 60 and an arrow from 65 to 75,
    // x = 62 is inside.
    const int right = a.IsEmpty() ? h.right : a.right;
    return x >= h.left && x <= right && y >= h.top && y <= h.bottom;
}

std::optional<HeaderMenu> HeaderMenuAt(const HeaderAreas& areas, int x, int y, bool firstRowUsable) {
    if (firstRowUsable && InHeaderArea(areas, HeaderMenu::Addresses, x, y)) {
        return HeaderMenu::Addresses;
    }
    if (InHeaderArea(areas, HeaderMenu::Port, x, y)) {
        return HeaderMenu::Port;
    }
    if (InHeaderArea(areas, HeaderMenu::Protocol, x, y)) {
        return HeaderMenu::Protocol;
    }
    return std::nullopt;
}

std::array<bool, 3> HeaderHover::Update(const HeaderAreas& areas, int x, int y, bool firstRowUsable) {
    std::array<bool, 3> changed{};
    for (HeaderMenu header : {HeaderMenu::Addresses, HeaderMenu::Port, HeaderMenu::Protocol}) {
        const auto i = static_cast<std::size_t>(header);
        if (header == HeaderMenu::Addresses && !firstRowUsable) {
            // The flag keeps its last value here and no change is reported.
            continue;
        }
        const bool inside = InHeaderArea(areas, header, x, y);
        if (inside != m_hot[i]) {
            m_hot[i] = inside;
            changed[i] = true;
        }
    }
    return changed;
}

// The same-row test comes first, so a pick can be dropped even when its row is no longer pickable.
// Click(2, true, false) gives Picked; Click(5, false, false) then gives Copy with source 2, as
// pickable matters only for the source.
LabelClickResult RowPick::Click(int row, bool pickable, bool targetBusy) {
    if (row < 0 || row >= kCnxCount) {
        return {};
    }
    if (row == m_picked) {
        m_picked = -1;
        return {LabelClickOutcome::Cancelled, -1};
    }
    if (m_picked < 0) {
        if (!pickable) {
            return {LabelClickOutcome::Ignored, -1};
        }
        m_picked = row;
        return {LabelClickOutcome::Picked, -1};
    }
    if (targetBusy) {
        return {LabelClickOutcome::TargetBusy, m_picked};
    }
    const int source = m_picked;
    m_picked = -1;
    return {LabelClickOutcome::Copy, source};
}

} // namespace ondara
