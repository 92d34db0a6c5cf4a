#pragma once

// Identity of the interface through which Automation drives the main program, and its
// procedures in dispatch order.

#include "platform/rpc/uuid.h"

#include <cstdint>

namespace ondara {

inline constexpr const char* kAutomationInterfaceUuid = "faf75407-b78b-4acc-9f37-8a271a9b790e";

enum AutomationOpnum : std::uint16_t {
    kOpExecuteSenderCommand = 0,
    kOpExecuteReceiverCommand = 1,
    kOpVersionOfODV2 = 2,
    kOpIsODV2ReadyToExecuteScenario = 3,
    kOpPrepareODV2ForExecution = 4,
    kOpPoolServer = 5,
    kOpRegisterAutomationWindow = 6,
    kAutomationOperationCount = 7,
};

// Answers of IsODV2ReadyToExecuteScenario.
enum ReadyAnswer : std::int32_t {
    kReady = 0,
    kNotReadyYet = 3,
    kConnectionActive = 4,
    kFileTransferInProgress = 5,
};

// Version 1.0.
platform::rpc::SyntaxId AutomationInterfaceSyntax();

} // namespace ondara
