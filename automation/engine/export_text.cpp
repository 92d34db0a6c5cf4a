/*
 * Turns the command records of one part into export text. ExportPartAsText has ExportPartText
 * build everything in memory and then writes it in one go. Each line is made of tabs, the result
 * of GetExportLineText and a CR LF; GetExportLineText joins keyword, parameters and comment, and
 * FormatCommandLineForExport picks the parameter formatter from the stored type. The formatters
 * write their own separating blanks, so a change to one piece shifts the spacing around its
 * neighbours.
 */
#include "automation/engine/export_text.h"

#include "automation/engine/automation_strings.h"
#include "common/text_field.h"
#include "platform/atomic_file.h"

#include <algorithm>

namespace ondara {

namespace {

// Each title brings its own trailing blank, so FILENAME follows directly, and with no statistic
// selected the text still reads "DATA FILENAME".
std::string RegisterStatistics(const CommandRecord& record) {
    const auto& arm = record.message.params.registerStatistics;
    const bool sender = IsSenderRecord(record);
    std::string body = "FOR CONNECTION(S) " + ConnectionList(arm.cnxFlags) + "DATA ";
    for (int n = 0; n < kStatisticTitleCount; ++n) {
        if (arm.statisticFlags[n] == 1) {
            // Receiver titles go without quotes.
            body += sender ? "\"" + ColumnTitle(n, true) + "\" " : ColumnTitle(n, false) + " ";
        }
    }
    body += "FILENAME " + std::string(TextOf(arm.file));
    // Only the number passes through the format text, so a percent sign in the file name is copied
    // as it stands.
    return " " + body + FormatAutomationText(" MAXSIZE(in MB) %d", arm.maxSizeMB);
}

// `count` is the number of column slots read: 7 for the sender and 5 for the receiver. A slot
// outside the title range is skipped without a gap marker, so the slots 2, -1, 4 give just the
// titles 2 and 4.
std::string SelectColumns(const CommandRecord& record, int count, bool sender) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::int32_t column = record.message.params.selectColumns.columns[i];
        if (column >= 0 && column < kStatisticTitleCount) {
            text += " \"" + ColumnTitle(column, sender) + "\" ";
        }
    }
    return text;
}

std::string SelectInterface(const CommandRecord& record) {
    const auto& arm = record.message.params.selectInterface;
    std::string text = ConnectionList(arm.cnxFlags) + " IPVERSION " + std::string(TextOf(arm.ipVersion));
    if (const std::string_view address = TextOf(arm.address); !address.empty()) {
        text += " LOCAL IPADDRESS " + std::string(address);
    }
    return text;
}

// A part is left out when its value counts as unset. For port, throughput, packet size, volume and
// duration that means 0 or less; for the packet delay and DSCP only negative values are unset, so
// DSCP 0 is still written.
std::string SetAndStart(const CommandRecord& record, const LineTextSettings& settings) {
    const auto& arm = record.message.params.startCnx;
    std::string text = ConnectionList(arm.cnxFlags);
    if (const std::string_view host = TextOf(arm.host); !host.empty()) {
        text += "GOING TO " + std::string(host);
    }
    if (arm.port > 0) {
        text += FormatAutomationText(" PORT %d", arm.port);
    }
    if (const std::string_view protocol = ProtocolOf(record); !protocol.empty()) {
        text += " PROTOCOL " + std::string(protocol);
    }
    if (arm.meanThroughput > 0) {
        text += " MEAN THROUGHPUT " + ThroughputText(arm.meanThroughput, settings.usedUnit);
    }
    // Unlike the list, the export shows the packet size whatever the throughput mode.
    if (arm.packetSize > 0) {
        text += FormatAutomationText(" PACKET SIZE %d bytes", arm.packetSize);
    }
    // The delay is dropped when a throughput is set and the data size is adjustable. With delay 10
    // and throughput 500, an adjustable flag of 1 writes nothing, while 0 writes "
    // INTERPACKETDELAY 10 ms".
    if (arm.interPacketDelay >= 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable == 0)) {
        text += FormatAutomationText(" INTERPACKETDELAY %d ms", arm.interPacketDelay);
    }
    if (arm.dscp >= 0) {
        text += " DSCP " + DscpText(arm.dscp);
    }
    if (arm.volume > 0) {
        text += FormatAutomationText(" VOLUME %d ", arm.volume) + std::string(TextOf(arm.unit));
    }
    if (arm.duration > 0) {
        text += " DURATION " + DurationText(arm.duration);
    }
    return text;
}

std::string SetConnections(const CommandRecord& record, const LineTextSettings& settings) {
    const auto& arm = record.message.params.setCnx;
    std::string text = ConnectionList(arm.cnxFlags);
    if (const std::string_view peer = TextOf(arm.peer); !peer.empty()) {
        text += "COMING FROM " + std::string(peer);
    }
    if (arm.port > 0) {
        text += FormatAutomationText(" PORT %d", arm.port);
    }
    if (const std::string_view protocol = ProtocolOf(record); !protocol.empty()) {
        text += " PROTOCOL " + std::string(protocol);
    }
    if (arm.mode >= 0) {
        const char* mode = ReceiverModeText(arm.mode);
        // A mode without a text leaves MODE with nothing after it; the test is needed because a
        // null pointer must not be appended to a string.
        text += std::string(" MODE ") + (mode != nullptr ? mode : "");
    }
    // What follows depends on the mode: 4 writes the traffic values, 1 and 3 write the destination
    // file, and the others end here even if the record holds such values.
    if (arm.mode == 4) {
        if (arm.meanThroughput > 0) {
            text += " MEAN THROUGHPUT " + ThroughputText(arm.meanThroughput, settings.usedUnit);
        }
        if (arm.dataSize > 0) {
            text += FormatAutomationText(" PACKET SIZE %d bytes", arm.dataSize);
        }
        if (arm.interPacketDelay >= 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable == 0)) {
            text += FormatAutomationText(" INTERPACKETDELAY %d ms", arm.interPacketDelay);
        }
    }
    if (arm.mode == 1 || arm.mode == 3) {
        if (const std::string_view file = TextOf(arm.destinationFile); !file.empty()) {
            text += " FILENAME " + std::string(file);
        }
    }
    return text;
}

std::string Wait(const CommandRecord& record, const LineTextSettings& settings) {
    const auto& arm = record.message.params.wait;
    std::string text;
    // Kind 28 writes a date and kind 29 a number of days; the other kinds start with the time. The
    // 2 in the format is a minimum width, so month 3, day 5, year 2024 gives " 03/05/2024 ".
    if (arm.kind == 28) {
        text += FormatAutomationText(" %2.2d/%2.2d/%2.2d ", arm.month, arm.day, arm.year);
    } else if (arm.kind == 29) {
        text += FormatAutomationText(" %d Day(s)", arm.day);
    }
    // Only kinds 28 and 30 name a point in time, so only they get a zone label. The setting picks
    // the label alone; the hours are not converted.
    if (arm.kind == 30 || arm.kind == 28) {
        text += FormatAutomationText(settings.useLocalTime ? " %2.2d:%2.2d:%2.2d (Local Time)"
                                                           : " %2.2d:%2.2d:%2.2d (UTC Time)",
                                     arm.hour, arm.minute, arm.second);
    } else {
        text += FormatAutomationText(" %2.2d:%2.2d:%2.2d ", arm.hour, arm.minute, arm.second);
    }
    return text;
}

} // namespace

std::string FormatCommandLineForExport(const CommandRecord& record, const LineTextSettings& settings) {
    const CommandParams& params = record.message.params;
    // A receiver type is mostly the sender type plus 16, as with 2 and 18. The exception is 7,
    // which pairs with 24, while 8 and 23 stand alone, because the two command lists differ at
    // those places. Types without parameters reach the default and give an empty text.
    switch (TypeOf(record)) {
    case 2:
    case 18:
        if (params.loadContext.newContext == 1) {
            return " NEW";
        }
        // A newContext value other than 0 or 1 writes neither NEW nor the path.
        return params.loadContext.newContext == 0 ? std::string(TextOf(params.loadContext.path))
                                                  : std::string();
    case 3:
    case 19:
        return RegisterStatistics(record);
    case 4:
    case 20:
        return FormatAutomationText(" %d TIME(S)", params.repeat.count);
    case 5:
        return SelectColumns(record, 7, true);
    case 21:
        return SelectColumns(record, 5, false);
    case 6:
    case 22:
        return SelectInterface(record);
    case 7:
    case 24:
        // A refresh period of 0 or less means the record holds a sampling period instead: refresh
        // 0 with averaging 5 gives "THROUGHPUT SAMPLING PERIOD 5 second(s)".
        return params.specific.refreshPeriod > 0
                   ? FormatAutomationText("REFRESH TIME %d second(s)", params.specific.refreshPeriod)
                   : FormatAutomationText("THROUGHPUT SAMPLING PERIOD %d second(s)",
                                          params.specific.averagingPeriod);
    case 8:
        return SetAndStart(record, settings);
    case 23:
        return SetConnections(record, settings);
    case 11:
        return ConnectionList(params.stopCnx.cnxFlags);
    case 14:
    case 30:
        return Wait(record, settings);
    case 15:
    case 31:
        return " USING COMMANDLINE" + std::string(TextOf(params.launch.commandLine));
    default:
        return {};
    }
}

std::string GetExportLineText(const CommandRecord* record, const LineTextSettings& settings) {
    if (record == nullptr) {
        return {};
    }
    const std::string_view comment = CommentOf(*record);
    // A comment line has no keyword and keeps its dashes even when the comment is empty; a command
    // line gets dashes only when it has a comment.
    if (IsCommentType(TypeOf(*record))) {
        return "-- " + std::string(comment);
    }
    std::string text = CommandKeyword(*record) + FormatCommandLineForExport(*record, settings);
    if (!comment.empty()) {
        text += "-- " + std::string(comment);
    }
    return text;
}

std::string ExportPartText(std::string_view scenarioFileName, bool senderPart,
                           const std::vector<const CommandRecord*>& lines, const LineTextSettings& settings) {
    // The header ends the scenario name in ".scn" whatever extension the given file name has.
    std::string text = "Scenario File: " + BaseNameWithoutExtension(scenarioFileName) + ".scn" +
                       (senderPart ? " - Sender Part\r\n\r\n" : " - Receiver Part\r\n\r\n");
    // A null record still produces an empty line, so the lines of the export stay in step with the
    // positions in `lines`.
    for (const CommandRecord* record : lines) {
        if (record != nullptr && record->indent > 0) {
            // A damaged file may hold any level up to 2^31 - 1: gigabytes of tabs for one line.
            text.append(static_cast<std::size_t>(std::min(record->indent, kMaxExportIndent)), '\t');
        }
        text += GetExportLineText(record, settings);
        text += "\r\n";
    }
    return text;
}

bool ExportPartAsText(const std::string& path, std::string_view scenarioFileName, bool senderPart,
                      const std::vector<const CommandRecord*>& lines, const LineTextSettings& settings,
                      int* error) {
    const platform::FileWriteOutcome outcome =
        platform::WriteFileAtomically(path, ExportPartText(scenarioFileName, senderPart, lines, settings));
    // The error is filled in on success too, so the return value is what tells whether the write
    // worked.
    if (error != nullptr) {
        *error = outcome.error;
    }
    return outcome.ok;
}

} // namespace ondara
