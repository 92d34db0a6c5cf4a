/*
 * Derives the start-up choices from the parsed flags and keeps no state between calls. The
 * planning functions only compute answers, while ApplyStartSwitches acts through the callbacks it
 * is given and skips those that are not set.
 */
#include "main_program/app/startup_rules.h"

namespace ondara {

std::string VersionRefusalText() {
    return "Ondara V2 Vareveze is not designed for this version of system.\nPlease contact our technical "
           "team at support@corvane.example\nto get more details.";
}

StartContextPlan PlanStartContext(const CommandLineFlags& flags, const std::string& lastSessionContext) {
    StartContextPlan plan;
    if (!flags.commandLineContext.empty()) {
        plan.path = flags.commandLineContext;
    } else if (!flags.startContextPath.empty()) {
        plan.path = flags.startContextPath;
    } else {
        plan.path = lastSessionContext;
    }
    // Both flags are needed: a lone path sets only startRequest, and "-R" alone sets only
    // quietStart.
    plan.interactive = !flags.startRequest && !flags.quietStart;
    return plan;
}

StartTab StartTabFor(const CommandLineFlags& flags) {
    // Senders come before the receiver: "-S01 -R" shows the statistics, though ApplyStartSwitches
    // starts the receiver as well.
    if (flags.startAutomaticSwitch || flags.AnySenderSwitch()) {
        return StartTab::SenderStatistics;
    }
    if (flags.startReceiverSwitch) {
        return StartTab::Receiver;
    }
    return StartTab::SenderParameters;
}

bool ShowsGettingStarted(const CommandLineFlags& flags, bool startingMode) {
    return StartTabFor(flags) == StartTab::SenderParameters && !flags.startReceiverSwitch && !startingMode &&
           !flags.fromAutomationSwitch;
}

void ApplyStartSwitches(const CommandLineFlags& flags, const StartSwitchActions& actions) {
    if (flags.startReceiverSwitch && actions.startReceiver) {
        actions.startReceiver();
    }
    if (flags.startAutomaticSwitch) {
        if (actions.startAutomatic) {
            actions.startAutomatic();
        }
        // Ends here so that single connections are not started on top of the automatic mode,
        // whatever the sender flags say.
        return;
    }
    if (!flags.AnySenderSwitch()) {
        return;
    }
    // Chosen once, before the first connection is started.
    if (actions.selectUnitaryMode) {
        actions.selectUnitaryMode();
    }
    for (int n = 0; n < kStartSwitchCount; ++n) {
        if (flags.startSenderSwitches[static_cast<std::size_t>(n)] && actions.startSenderIfReady) {
            actions.startSenderIfReady(n);
        }
    }
}

} // namespace ondara
