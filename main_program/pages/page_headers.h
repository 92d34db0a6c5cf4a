#pragma once

// What the two connection-parameter pages build and draw alike: the three column-header captions
// with their arrows and pop-up menus, the page rectangles the mouse rules work on, the group frames.

#include "main_program/pages/page_mouse_rules.h"
#include "main_program/pages/row_edit_commands.h"

#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace ondara {

class CArrow;
class CMyEdit;
class CSxGroupBox;

// A widget's geometry in its parent page's coordinates; empty without a widget.
PageRect RectOf(const QWidget* w);

// A group frame in the pages' caption colour that leaves the clicks to the page.
CSxGroupBox* MakeGroup(const QString& caption, QWidget* page);

// Sets a flag for a scope: the page's own changes to its controls are not user actions.
class RenderGuard final {
public:
    explicit RenderGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~RenderGuard() { m_flag = m_old; }
    RenderGuard(const RenderGuard&) = delete;
    RenderGuard& operator=(const RenderGuard&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// The label rectangles of the 16 rows.
template <typename Rows> std::array<PageRect, kCnxCount> LabelRectsOf(const Rows& rows) {
    std::array<PageRect, kCnxCount> rects{};
    for (std::size_t n = 0; n < rects.size(); ++n) {
        rects[n] = RectOf(rows[n]->Label());
    }
    return rects;
}

// The three header captions, their arrows and menus, in the order of HeaderMenu.
struct PageHeaders {
    std::array<CMyEdit*, 3> edits{};
    std::array<CArrow*, 3> arrows{};
    std::array<QMenu*, 3> menus{};
    std::array<int, 3> hotShown{-1, -1, -1}; // looks drawn: -1 none yet

    // The menu of header i with the page's edit commands; `run` carries one out.
    void BuildMenu(std::size_t i, HeaderMenu menu, QWidget* page,
                   const std::function<void(EditCommand)>& run);
    // Tooltips, and the hot look (white caption, lit arrow) where it changed.
    void Show(const std::array<std::string, 3>& tooltips, const std::array<bool, 3>& hot);
    // The pop-up menu open now, if any.
    QMenu* OpenMenu() const;
    HeaderAreas Areas() const;
};

} // namespace ondara
