#pragma once

// The one table of command pages: which page class shows which parameter layout.

#include "automation/editor/command_page.h"
#include "automation/engine/edit_command_rules.h"

namespace ondara {

// A new page of `kind` as a child of `parent`; REGISTER STATISTICS and SELECT STATISTICS COLUMNS
// take the part they are shown for.
CommandPage* CreateCommandPage(CommandPageKind kind, bool senderPart,
                               const CommandPageEnvironment& environment, QWidget* parent);

} // namespace ondara
