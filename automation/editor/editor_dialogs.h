#pragma once

// Dialogs that the scenario list opens but other work provides. The tool hands the real ones
// to its frame.

#include "automation/engine/command_record.h"

#include <functional>
#include <vector>

class QWidget;

namespace ondara {

// Shift Date/Time on the active part: the dialog works on the part's command lines (the
// placeholder left out) and may highlight a line with the list's failed-line mark.
class ShiftDateTimeOpener {
public:
    virtual ~ShiftDateTimeOpener() = default;
    // True when the user chose Shift: the records were changed in place.
    virtual bool Run(QWidget* parent, const std::vector<CommandRecord*>& lines,
                     const std::function<void(int line)>& markLine) = 0;
};

} // namespace ondara
