#pragma once

// Texts shared by the list display and the text export of a scenario line.

#include "automation/engine/command_record.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

// The tool settings the texts depend on.
struct LineTextSettings {
    bool usedUnit = false;     // binary units: "Kib/s" instead of "kb/s"
    bool useLocalTime = false; // WAIT times read "(Local Time)" instead of "(UTC Time)"
};

// "#01 #05 " for the connections whose flag is 1; empty when none.
std::string ConnectionList(const std::int32_t (&flags)[kCommandCnxCount]);

// The protocol name of a connection command: up to its terminator, at most 4 characters
// (the name may run into the byte after its 3-byte field).
std::string_view ProtocolOf(const CommandRecord& record);

// "%d Kib/s" or "%d kb/s".
std::string ThroughputText(std::int32_t kbps, bool usedUnit);

// "%2.2d:%2.2d:%2.2d" of a duration in seconds; whole days are not shown.
std::string DurationText(std::int32_t seconds);

// "%2.2X" of the low byte.
std::string DscpText(std::int16_t dscp);

// The flattened title of statistic `index` of a part; empty outside 0-12.
std::string ColumnTitle(int index, bool sender);

// The name of a file without folder and extension ("/a/Night run.scn" gives "Night run").
std::string BaseNameWithoutExtension(std::string_view path);

} // namespace ondara
