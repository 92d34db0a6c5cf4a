/*
 * Builds a page holding just a centred note, and leaves loading and storing to the base class.
 */
#include "automation/editor/command_page_no_parameters.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ondara {

NoParametersPage::NoParametersPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    // Replaces the height of 193 units set by the base constructor.
    SetMinimumUnits(kWidthUnits, 139);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("No parameters for this command"), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
}

} // namespace ondara
