/*
 * Scales the spacing and margins of all layouts below a widget from the values each layout had
 * when first scaled, which are kept on it as a dynamic property. Each call starts from those kept
 * values, not from the current ones, so repeated calls do not add up and an earlier scale can be
 * undone. ScaleLayouts works in passes: collect the layouts, read them all, change them all, then
 * have the sizes asked for anew.
 */
#include "common/widgets/layout_scale.h"

#include "common/widgets/window_fit_rules.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace ondara {

namespace {

// What a layout was built with, kept on the layout: horizontal and vertical spacing, margins.
constexpr char kBuiltProperty[] = "ondaraBuiltSpacing";

struct Built {
    int horizontal = 0;
    int vertical = 0;
    QMargins margins;
};

// A grid or form has two spacings that may differ. Other layouts have one, stored in both fields
// so that Apply can use either.
Built Read(const QLayout& layout) {
    Built built;
    built.margins = layout.contentsMargins();
    if (const auto* grid = qobject_cast<const QGridLayout*>(&layout)) {
        built.horizontal = grid->horizontalSpacing();
        built.vertical = grid->verticalSpacing();
    } else if (const auto* form = qobject_cast<const QFormLayout*>(&layout)) {
        built.horizontal = form->horizontalSpacing();
        built.vertical = form->verticalSpacing();
    } else {
        built.horizontal = built.vertical = layout.spacing();
    }
    return built;
}

Built BuiltOf(QLayout& layout) {
    const QVariant kept = layout.property(kBuiltProperty);
    if (kept.isValid()) {
        const QList<QVariant> v = kept.toList();
        // The six numbers are read back by position, so this order must match the list written
        // below.
        return {v[0].toInt(), v[1].toInt(), QMargins(v[2].toInt(), v[3].toInt(), v[4].toInt(), v[5].toInt())};
    }
    // Only the first call for a layout gets here. Reading again later would take already scaled
    // values for the built ones.
    const Built built = Read(layout);
    layout.setProperty(kBuiltProperty,
                       QList<QVariant>{built.horizontal, built.vertical, built.margins.left(),
                                       built.margins.top(), built.margins.right(), built.margins.bottom()});
    return built;
}

void Apply(QLayout& layout, const Built& built, int percent) {
    const QMargins m = built.margins;
    layout.setContentsMargins(ScaledSpacing(m.left(), percent), ScaledSpacing(m.top(), percent),
                              ScaledSpacing(m.right(), percent), ScaledSpacing(m.bottom(), percent));
    const int horizontal = ScaledSpacing(built.horizontal, percent);
    const int vertical = ScaledSpacing(built.vertical, percent);
    if (auto* grid = qobject_cast<QGridLayout*>(&layout)) {
        grid->setHorizontalSpacing(horizontal);
        grid->setVerticalSpacing(vertical);
    } else if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        form->setHorizontalSpacing(horizontal);
        form->setVerticalSpacing(vertical);
    } else if (qobject_cast<QBoxLayout*>(&layout) != nullptr) {
        // The horizontal directions have the lowest enum values (LeftToRight 0, RightToLeft 1), so
        // the comparison catches both; TopToBottom and BottomToTop are 2 and 3.
        layout.setSpacing(qobject_cast<QBoxLayout*>(&layout)->direction() <= QBoxLayout::RightToLeft
                              ? horizontal
                              : vertical);
    }
}

} // namespace

void ScaleLayouts(QWidget& root, int percent) {
    std::vector<QLayout*> layouts;
    if (root.layout() != nullptr) {
        layouts.push_back(root.layout());
    }
    for (QLayout* layout : root.findChildren<QLayout*>()) {
        // findChildren also returns the root's own layout, which is already in the list.
        if (layout != root.layout()) {
            layouts.push_back(layout);
        }
    }
    // Read all before any changes: an unset spacing follows its parent layout's.
    std::vector<Built> built;
    built.reserve(layouts.size());
    for (QLayout* layout : layouts) {
        built.push_back(BuiltOf(*layout));
    }
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        Apply(*layouts[i], built[i], percent);
    }
    // A parent layout keeps the size its child widget last asked for until that one asks again,
    // also where no layout lies between them (a tab widget, a scroll area's content).
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // A child window has its own top-level geometry, which no parent layout here sets.
        if (!widget->isWindow()) {
            widget->updateGeometry();
        }
    }
    root.updateGeometry();
}

} // namespace ondara
