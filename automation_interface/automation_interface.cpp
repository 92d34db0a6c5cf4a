/*
 * Pairs the parsed interface UUID with version 1.0; the dereference relies on that constant
 * parsing.
 */
#include "automation_interface/automation_interface.h"

namespace ondara {

platform::rpc::SyntaxId AutomationInterfaceSyntax() {
    return {*platform::rpc::ParseUuid(kAutomationInterfaceUuid), 1, 0};
}

} // namespace ondara
