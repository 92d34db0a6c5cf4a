/*
 * Fills a combo with law choices, storing each law's table index as item data, and reads that
 * index back from a combo position.
 */
#include "main_program/parameters/unitary_law_combo.h"

#include <QComboBox>

namespace ondara {

void ShowLawChoices(QComboBox* combo, const std::vector<LawChoice>& choices, int selection,
                    std::vector<LawChoice>& shown) {
    bool same = shown.size() == choices.size();
    for (std::size_t i = 0; same && i < choices.size(); ++i) {
        same = shown[i].name == choices[i].name && shown[i].index == choices[i].index;
    }
    if (!same) {
        combo->clear();
        for (const LawChoice& choice : choices) {
            combo->addItem(QString::fromStdString(choice.name), choice.index);
        }
        shown = choices;
    }
    // Adding to an emptied combo makes its first item current, so the selection is set after the
    // refill.
    const int position = ChoicePosition(choices, selection);
    if (combo->currentIndex() != position) {
        combo->setCurrentIndex(position);
    }
}

int LawIndexAt(const QComboBox* combo, int position) {
    if (position < 0 || position >= combo->count()) {
        return -1;
    }
    bool ok = false;
    // A failed conversion yields 0, itself a valid law index, hence the flag.
    const int index = combo->itemData(position).toInt(&ok);
    return ok ? index : -1;
}

} // namespace ondara
