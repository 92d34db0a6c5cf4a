#pragma once

// The size a file dialog opens at: Qt's own dialog opens so narrow that the size and date columns
// of its list are cut short ("58....KiB"). Called before the dialog is shown.

class QFileDialog;

namespace ondara {

// Room for the folder list, the names and whole size, type and date columns, within the screen.
void SizeFileDialog(QFileDialog& dialog);

} // namespace ondara
