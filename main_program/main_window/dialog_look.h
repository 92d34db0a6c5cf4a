#pragma once

// The look the main program's settings dialogs share: their font, navy group boxes with centred
// captions, coloured static texts and the OK/Cancel row.

#include "common/widgets/color_ref.h"
#include "common/widgets/text_colour.h"

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace ondara {

class CSxGroupBox;

// Group and option texts of the main window's dialogs.
inline constexpr ColorRef kOptionTextColour = 0x404080;
inline constexpr ColorRef kWarningTextColour = 0x0000FF;

void UseDialogFont(QDialog& dialog);
// A group box with the caption and border in `colour`, the caption centred.
CSxGroupBox* MakeGroupBox(const QString& caption, QWidget* parent, ColorRef colour = kNavyText);
QLabel* MakeLabel(const QString& text, QWidget* parent, ColorRef colour, bool wrap = false);
// The right-aligned "OK" (default) and "Cancel" buttons at the foot of a dialog.
QHBoxLayout* MakeOkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel);

} // namespace ondara
