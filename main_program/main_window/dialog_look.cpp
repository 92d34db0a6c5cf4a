#include "main_program/main_window/dialog_look.h"

#include "main_program/controls/group_box.h"

#include <QDialog>
#include <QLabel>
#include <QPalette>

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

QLabel* MakeLabel(const QString& text, QWidget* parent, ColorRef colour, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    SetTextColour(label, colour);
    return label;
}

} // namespace ondara
