/*
 * Builds and refreshes the column headers of a page and turns widget geometry into plain
 * rectangles for hit testing. The edits, arrows and menus sit in parallel arrays where one index
 * means one header. Show and OpenMenu use the pointers without a test, so the arrays must be
 * filled before either runs.
 */
#include "main_program/pages/page_headers.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/arrow_static.h"
#include "main_program/controls/group_box.h"

#include <QMenu>
#include <QWidget>

namespace ondara {

namespace {
constexpr ColorRef kGroupCaptionColour = 0x404080;
} // namespace

PageRect RectOf(const QWidget* w) {
    if (w == nullptr) {
        return {};
    }
    const QRect r = w->geometry();
    // QRect counts its right and bottom edges as inside, as PageRect does: left 10 with width 5
    // gives right 14.
    return {r.left(), r.top(), r.right(), r.bottom()};
}

CSxGroupBox* MakeGroup(const QString& caption, QWidget* page) {
    auto* group = new CSxGroupBox(caption, page);
    group->SetCaptionColors(kGroupCaptionColour, 0);
    // A frame only: the page takes the clicks on it.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    return group;
}

void PageHeaders::BuildMenu(std::size_t i, HeaderMenu menu, QWidget* page,
                            const std::function<void(EditCommand)>& run) {
    auto* popup = new QMenu(QLatin1String(kHeaderMenuTitles[i]), page);
    for (const std::optional<EditCommand>& item : HeaderMenuItems(menu)) {
        if (!item) {
            popup->addSeparator();
            continue;
        }
        // The action outlives this call, so it captures copies of the command and of run. With the
        // page as context, the connection ends when the page is destroyed.
        const EditCommand command = *item;
        popup->addAction(QLatin1String(EditCommandText(command)), page, [run, command] { run(command); });
    }
    menus[i] = popup;
}

void PageHeaders::Show(const std::array<std::string, 3>& tooltips, const std::array<bool, 3>& hot) {
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const QString tooltip = QString::fromStdString(tooltips[i]);
        if (edits[i]->toolTip() != tooltip) {
            edits[i]->setToolTip(tooltip);
        }
        // hotShown starts at -1, which equals neither 0 nor 1, so the first call paints each
        // header; later calls touch palette and arrow only on a change.
        if (hotShown[i] != static_cast<int>(hot[i])) {
            hotShown[i] = hot[i] ? 1 : 0;
            QPalette pal = edits[i]->palette();
            const QColor text = ColorFromRef(hot[i] ? kWhite : kNavyText);
            // The Disabled colour group is left as it was.
            pal.setColor(QPalette::Active, QPalette::Text, text);
            pal.setColor(QPalette::Inactive, QPalette::Text, text);
            edits[i]->setPalette(pal);
            arrows[i]->SetState(hot[i] ? 1 : 0);
            arrows[i]->update();
        }
    }
}

QMenu* PageHeaders::OpenMenu() const {
    for (QMenu* menu : menus) {
        if (menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

HeaderAreas PageHeaders::Areas() const {
    HeaderAreas areas;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        areas.header[i] = RectOf(edits[i]);
        areas.arrow[i] = RectOf(arrows[i]);
    }
    return areas;
}

} // namespace ondara
