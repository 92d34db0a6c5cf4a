#include "common/widgets/window_forward_rules.h"

namespace ondara {

ForwardSteps StepsToBringForward(WindowShowing showing) {
    ForwardSteps steps;
    switch (showing) {
    case WindowShowing::Hidden:
        steps.show = true;
        break;
    case WindowShowing::Minimized:
        steps.restore = true;
        break;
    case WindowShowing::Mapping:
        break; // its map, still to come, stacks and activates it
    case WindowShowing::OnScreen:
        steps.raise = true;
        steps.activate = true;
        break;
    }
    return steps;
}

} // namespace ondara
