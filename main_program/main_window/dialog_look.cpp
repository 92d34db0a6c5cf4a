/*
 * Gives the program's dialogs a common look through small helpers for the font, group boxes,
 * coloured labels and the OK and Cancel row. The widgets made here belong to the parent passed in,
 * so callers don't delete them.
 */
#include "main_program/main_window/dialog_look.h"

#include "common/widgets/dialog_units.h"
#include "main_program/controls/group_box.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace ondara {

namespace {
constexpr int kCentred = 768;
} // namespace

void UseDialogFont(QDialog& dialog) {
    dialog.setFont(QFont(QStringLiteral("Arial"), 9));
}

CSxGroupBox* MakeGroupBox(const QString& caption, QWidget* parent, ColorRef colour) {
    auto* group = new CSxGroupBox(caption, parent);
    group->SetCaptionColors(colour, 0);
    group->SetBorderColors(colour, colour);
    group->SetAlignment(kCentred);
    return group;
}

// With wrap set, a long text breaks into lines to fit the width; otherwise it asks for its full
// length on one line.
QLabel* MakeLabel(const QString& text, QWidget* parent, ColorRef colour, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    SetTextColour(label, colour);
    return label;
}

// Both pointers are overwritten with buttons owned by the dialog. Nothing is connected here, so
// the caller must connect their clicks. The row returned has no parent yet: the caller adds it to
// a layout, which then owns it.
QHBoxLayout* MakeOkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel) {
    const DialogUnits du(&dialog);
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {ok, cancel}) {
        button->setMinimumWidth(du.X(50));
        buttons->addWidget(button);
    }
    return buttons;
}

} // namespace ondara
