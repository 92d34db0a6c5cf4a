#pragma once

// A law combo of the parameter dialogs: one item per listed law, carrying its table index.

#include "main_program/parameters/unitary_laws.h"

#include <vector>

class QComboBox;

namespace ondara {

// Refills the combo when the choices changed since `shown`, then selects the table index
// `selection` (no selection when it is not listed).
void ShowLawChoices(QComboBox* combo, const std::vector<LawChoice>& choices, int selection,
                    std::vector<LawChoice>& shown);
// The table index of a combo position; -1 for none.
int LawIndexAt(const QComboBox* combo, int position);

} // namespace ondara
