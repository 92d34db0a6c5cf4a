#pragma once

// The traffic parameter dialogs the sender page opens, built by another library and reached
// through the program's dialog openers. Kept apart: the openers' law-table names and the
// configuration image's cannot meet in one file.

class QWidget;

namespace ondara {

// Unitary traffic parameters of sender connection n; true on OK.
bool OpenSenderUnitaryParameters(QWidget* parent, int n);
// Automatic-mode parameters; true on OK.
bool OpenAutomaticParameters(QWidget* parent);

} // namespace ondara
