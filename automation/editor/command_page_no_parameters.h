#pragma once

// The page of the commands without parameters (comment lines, END REPEAT, the export, receiver,
// stop and STOP SCENARIO commands): a note, nothing to load or store.

#include "automation/editor/command_page.h"

namespace ondara {

class NoParametersPage final : public CommandPage {
    Q_OBJECT

public:
    NoParametersPage(const CommandPageEnvironment& environment, QWidget* parent);
};

} // namespace ondara
