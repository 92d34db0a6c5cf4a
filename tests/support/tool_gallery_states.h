#pragma once

// Realistic states of the Automation tool the gallery pictures and the window table open windows in.

#include "automation/engine/scenario_file.h"

namespace ondara::test {

// A night run's results saved every 10 minutes into a file per part.
inline AutoSaveSettings NightResultsInTwoFiles() {
    AutoSaveSettings settings;
    settings.on = true;
    settings.period = 10;
    settings.oneFile = false;
    settings.senderResultsFile = "/home/ops/results/night_SenderResults.txt";
    settings.receiverResultsFile = "/home/ops/results/night_ReceiverResults.txt";
    return settings;
}

} // namespace ondara::test
