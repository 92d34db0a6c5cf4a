#pragma once

// The look the main program's settings dialogs share: their font, navy group boxes with centred
// captions, and coloured static texts.

#include "common/widgets/color_ref.h"
#include "common/widgets/text_colour.h"

#include <QString>

class QDialog;
class QLabel;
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

} // namespace ondara
