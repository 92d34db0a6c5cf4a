#pragma once

// The size a file dialog opens at: Qt's own dialog opens so narrow that the size and date columns
// of its list are cut short ("58....KiB"); and the smallest size it can take: Qt's lets the folder
// it looks in and the type of its files be cut to nothing. Called once its filters are set, before
// the dialog is shown.

class QFileDialog;

namespace ondara {

// Room for the folder list, the names and whole size, type and date columns, within the screen;
// at its smallest, each type of files whole and the folder's path shown cut in its middle, whole
// in its tooltip.
void SizeFileDialog(QFileDialog& dialog);

} // namespace ondara
