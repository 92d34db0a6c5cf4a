/*
 * Paints the faces, captions and edges of the tab bar. For each tab, the selection, the enable
 * flag and the look bits choose colours through the shared colour rules, and the tab's rectangle
 * is then adjusted and filled. The look bits are fixed at construction, while the enable flags can
 * change later and trigger a repaint. Those flags affect only the drawing here and do not stop a
 * tab from being chosen.
 */
#include "main_program/controls/en_tab_control.h"

#include <QPainter>

namespace ondara {

namespace {

constexpr int kMaxTabText = 99;

// Rectangle edges: right and bottom are one past the last pixel.
QRect FromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

CEnTabCtrl::CEnTabCtrl(int customLook, QWidget* parent) : CBaseTabCtrl(0, parent), m_customLook(customLook) {
    m_tabEnabled.fill(1);
    // A look of 0 leaves owner drawing as the base class set it.
    if (m_customLook != 0) {
        SetOwnerDrawn(true);
    }
}

void CEnTabCtrl::SetTabEnableFlag(int index, bool enabled) {
    // An index outside 0 to 9 is ignored, so such a tab keeps counting as enabled.
    if (index >= 0 && index < static_cast<int>(m_tabEnabled.size())) {
        m_tabEnabled[static_cast<std::size_t>(index)] = enabled ? 1 : 0;
        update();
    }
}

bool CEnTabCtrl::TabEnableFlag(int index) const {
    return index < 0 || index >= static_cast<int>(m_tabEnabled.size()) ||
           m_tabEnabled[static_cast<std::size_t>(index)] != 0;
}

QString FitTextToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    // The width left for a caption can fall below zero on a very narrow tab, so it is raised to 0
    // first.
    return metrics.elidedText(text, Qt::ElideRight, std::max(width, 0));
}

ColorRef CEnTabCtrl::GetTabColor(bool selected) const {
    return TabBaseColor(BkgndColor(), selected, SystemFace());
}

ColorRef CEnTabCtrl::GetTabTextColor(bool selected) const {
    return TabTextColorFor(selected);
}

void CEnTabCtrl::DrawItem(QPainter& p, const TabItem& item) {
    const bool selected = currentIndex() == item.index;
    int left = item.rect.left();
    int top = item.rect.top();
    int right = item.rect.left() + item.rect.width();
    // The selected face ends one pixel above its rectangle's bottom, the others run two pixels
    // past it.
    int bottom = item.rect.top() + item.rect.height() + (selected ? -1 : 2);

    const TabFace colours =
        TabFaceColors(item.index, selected, TabEnableFlag(item.index), BkgndColor(), SystemFace());
    // The program's look, 23, is 0x10 + 0x04 + 0x02 + 0x01: bit 0x08 is clear, so its tabs take
    // the plain fill below. A gradient also needs a colour depth of at least 16 bits.
    if ((m_customLook & kTabGradient) != 0 && depth() >= 16) {
        const ColorRef end = TabGradientEnd(selected, m_customLook, BkgndColor(), SystemFace());
        for (const TabGradientBand& band : TabGradientBands(colours.face, end, bottom - top)) {
            p.fillRect(FromEdges(left, top + band.y, right, top + band.y + 2), ColorFromRef(band.colour));
        }
    } else {
        p.fillRect(FromEdges(left, top, right, bottom), ColorFromRef(colours.face));
    }

    left += 3;
    top += selected ? 4 : 3;
    const QIcon icon = tabIcon(item.index);
    if (!icon.isNull()) {
        icon.paint(&p, QRect(left, top, 16, 16));
        // The 16 pixel icon and a gap of 3 are taken off the caption's room, so the caption is
        // centred in what remains.
        left += 19;
    }
    right -= 3;
    const QString caption = tabText(item.index).left(kMaxTabText);
    const QString fitted = FitTextToWidth(caption, p.fontMetrics(), right - left);
    p.setPen(ColorFromRef(colours.text));
    p.drawText(FromEdges(left, top, right, bottom), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               fitted);
}

void CEnTabCtrl::DrawItemBorder(QPainter& p, const TabItem& item) {
    const bool selected = currentIndex() == item.index;
    const TabEdges edges = TabEdgeColors(BkgndColor(), selected, SystemFace());
    const QColor light = ColorFromRef(edges.light);
    const QColor dark = ColorFromRef(edges.dark);
    const int left = item.rect.left();
    const int top = item.rect.top();
    const int right = item.rect.left() + item.rect.width();
    int bottom = item.rect.top() + item.rect.height();
    // Look 23 has bit 0x10 set, so under it every tab gets light left and top edges and a dark
    // right one. Without that bit only the selected tab does.
    if (selected || (m_customLook & kTabBackShading) != 0) {
        bottom += selected ? -1 : 1;
        p.fillRect(FromEdges(left, top, left + 1, bottom), light);
        p.fillRect(FromEdges(left, top, right, top + 1), light);
        p.fillRect(FromEdges(right - 1, top, right, bottom), dark);
        return;
    }
    // The left line is drawn one pixel outside the tab's own rectangle, and there is no top line,
    // so unselected tabs show only separators.
    p.fillRect(FromEdges(left - 1, top, left, bottom), dark);
    p.fillRect(FromEdges(right - 1, top, right, bottom), dark);
}

} // namespace ondara
