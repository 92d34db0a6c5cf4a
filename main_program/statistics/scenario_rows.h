#pragma once

// What the scenario statistics pages' read-only row fields show, without the widgets.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/statistics/statistic_cells.h"

#include <optional>
#include <string>

namespace ondara {

inline constexpr char kScenarioLine[] = "The Automation Tool for Ondara V2 is running a scenario. You can "
                                        "view the statistics in the different tabs "
                                        "only.";

// "TCP", "UDP", "ICMP", "SCTP" for 0..3 (ICMP only on the sender side), else "".
std::string ScenarioProtocolText(std::int32_t protocol, bool senderSide);
// "Law", "Generator", "File" for 0..2; nothing for any other value (the field keeps its text).
std::optional<std::string> ScenarioTrafficSourceText(std::int32_t generatorType);
// The receiver working modes "Absorber" .. "Disable" (0..5), else "".
std::string ReceiverModeText(int mode);

struct ScenarioSenderRow {
    std::string destination;
    std::string port;
    std::string protocol;
    std::optional<std::string> trafficSource; // unset: the field keeps its text
    std::string tooltip;
    ColorRef destinationColour = kCellValueColour;
};

// A fill of sender row n: the destination as the sender parameters page holds it, the record's
// port ("N/A" for ICMP), protocol and traffic source, the destination description as tooltip.
ScenarioSenderRow FillScenarioSenderRow(int n, const ContextImage& image, const CnxRows& rows);
// A refresh of sender row n: the destination and the port as the sender parameters page holds them.
ScenarioSenderRow RefreshScenarioSenderRow(int n, const ContextImage& image, const CnxRows& rows);

struct ScenarioReceiverRow {
    std::string port;
    std::string remoteAddress;
    std::string protocol;
    std::string mode;
    std::string tooltip;
};

// A fill of receiver row n: the record's address and port, the mode the receiver page shows,
// the protocol, the address description as tooltip.
ScenarioReceiverRow FillScenarioReceiverRow(int n, const ContextImage& image, const CnxRows& rows);
// The receiver's row fields are greyed while it receives (the whole part at once).
bool ScenarioReceiverFieldsEnabled(const CnxRows& rows);

} // namespace ondara
