/*
 * Turns one command record into the ordered segments that a scenario list draws for its line.
 * CommandLineSegments builds the whole line: the command keyword first, then what
 * FormatCommandLine returns, then the comment. FormatCommandLine picks a layout by the record's
 * type and either adds segments itself or passes its collector to a helper that reads the
 * parameter arm for that type. An optional parameter usually shows only when its field is set,
 * which means non-empty text, a number above zero, or zero and up where zero is a real value.
 */
#include "automation/engine/command_line_text.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/wait_time_text.h"
#include "common/text_field.h"

namespace ondara {

namespace {

// Collects segments in call order, which is also their drawing order. Take moves the list out, so
// it belongs at the very end, after the last Keyword or Value call.
class Segments final {
public:
    void Keyword(std::string text) { m_list.push_back({SegmentKind::kKeyword, std::move(text)}); }
    void Value(std::string text) { m_list.push_back({SegmentKind::kValue, std::move(text)}); }
    std::vector<LineSegment> Take() { return std::move(m_list); }

private:
    std::vector<LineSegment> m_list;
};

std::string Int(std::int32_t value) {
    return FormatAutomationText("%d", value);
}

void RegisterStatistics(const CommandRecord& record, Segments& out) {
    const auto& arm = record.message.params.registerStatistics;
    out.Keyword("FOR CONNECTION(S) ");
    out.Value(ConnectionList(arm.cnxFlags));
    out.Keyword("DATA");
    std::string titles;
    for (int n = 0; n < kStatisticTitleCount; ++n) {
        // Only the exact value 1 selects a statistic; any other non-zero flag is ignored.
        if (arm.statisticFlags[n] == 1) {
            titles += "\"" + ColumnTitle(n, IsSenderRecord(record)) + "\" ";
        }
    }
    // Added even when no flag is set, so DATA is then followed by an empty segment and not
    // directly by FILENAME.
    out.Value(titles);
    out.Keyword("FILENAME");
    out.Value(std::string(TextOf(arm.file)));
    out.Keyword("MAXSIZE(in MB) ");
    out.Value(Int(arm.maxSizeMB));
}

// Reads the first count column slots of the record. The sender flag goes to ColumnTitle because a
// title depends on the side as well as on the index.
void SelectColumns(const CommandRecord& record, int count, bool sender, Segments& out) {
    std::string titles;
    for (int i = 0; i < count; ++i) {
        const std::int32_t column = record.message.params.selectColumns.columns[i];
        // Indexes outside the table count as empty columns.
        if (column >= 0 && column < kStatisticTitleCount) {
            // Each title brings its own space on both sides, so two neighbours end up two spaces
            // apart.
            titles += " \"" + ColumnTitle(column, sender) + "\" ";
        }
    }
    out.Value(titles);
}

void SelectInterface(const CommandRecord& record, Segments& out) {
    const auto& arm = record.message.params.selectInterface;
    out.Value(ConnectionList(arm.cnxFlags));
    out.Keyword("IPVERSION");
    out.Value(std::string(TextOf(arm.ipVersion)));
    const std::string_view address = TextOf(arm.address);
    if (!address.empty()) {
        out.Keyword("LOCAL IPADDRESS");
        out.Value(std::string(address));
    }
}

// Adds the connection list in every case and each other parameter only when its field is set, so a
// record with nothing but connections gives a single segment.
void SetAndStart(const CommandRecord& record, const LineTextSettings& settings, Segments& out) {
    const auto& arm = record.message.params.startCnx;
    out.Value(ConnectionList(arm.cnxFlags));
    if (const std::string_view host = TextOf(arm.host); !host.empty()) {
        out.Keyword("GOING TO");
        out.Value(std::string(host));
    }
    if (arm.port > 0) {
        out.Keyword("PORT");
        out.Value(Int(arm.port));
    }
    if (const std::string_view protocol = ProtocolOf(record); !protocol.empty()) {
        out.Keyword("PROTOCOL");
        out.Value(std::string(protocol));
    }
    if (arm.meanThroughput > 0) {
        out.Keyword("MEAN THROUGHPUT");
        out.Value(ThroughputText(arm.meanThroughput, settings.usedUnit));
    }
    // Without a mean throughput, size and delay can both appear. With one, dataSizeAdjustable
    // leaves just one of them: for a mean of 500, a size of 1460 and a delay of 20, a flag of 1
    // prints "1460 bytes" and a flag of 0 prints "20 ms".
    if (arm.packetSize > 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable != 0)) {
        out.Keyword("PACKET SIZE");
        out.Value(FormatAutomationText("%d bytes", arm.packetSize));
    }
    // Zero is a real delay and prints "0 ms"; a negative number means unset.
    if (arm.interPacketDelay >= 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable == 0)) {
        out.Keyword("INTERPACKETDELAY");
        out.Value(FormatAutomationText("%d ms", arm.interPacketDelay));
    }
    if (arm.dscp >= 0) {
        out.Keyword("DSCP");
        out.Value(DscpText(arm.dscp));
    }
    if (arm.volume > 0) {
        out.Keyword("VOLUME");
        out.Value(Int(arm.volume) + " " + std::string(TextOf(arm.unit)));
    }
    if (arm.duration > 0) {
        out.Keyword("DURATION");
        out.Value(DurationText(arm.duration));
    }
}

void SetConnections(const CommandRecord& record, const LineTextSettings& settings, Segments& out) {
    const auto& arm = record.message.params.setCnx;
    out.Value(ConnectionList(arm.cnxFlags));
    if (const std::string_view peer = TextOf(arm.peer); !peer.empty()) {
        out.Keyword("COMING FROM");
        out.Value(std::string(peer));
    }
    if (arm.port > 0) {
        out.Keyword("PORT");
        out.Value(Int(arm.port));
    }
    if (const std::string_view protocol = ProtocolOf(record); !protocol.empty()) {
        out.Keyword("PROTOCOL");
        out.Value(std::string(protocol));
    }
    if (arm.mode >= 0) {
        const char* mode = ReceiverModeText(arm.mode);
        out.Keyword("MODE");
        // ReceiverModeText can return null for a number it has no text for, and a std::string must
        // not be built from null, so an empty value stands in.
        out.Value(mode != nullptr ? mode : "");
    }
    // Throughput, size and delay belong to mode 4 alone; in other modes these fields are not shown
    // even if they hold numbers.
    if (arm.mode == 4) {
        if (arm.meanThroughput > 0) {
            out.Keyword("MEAN THROUGHPUT");
            out.Value(ThroughputText(arm.meanThroughput, settings.usedUnit));
        }
        if (arm.dataSize > 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable != 0)) {
            out.Keyword("PACKET SIZE");
            out.Value(FormatAutomationText("%d bytes", arm.dataSize));
        }
        if (arm.interPacketDelay >= 0 && (arm.meanThroughput <= 0 || arm.dataSizeAdjustable == 0)) {
            out.Keyword(" INTERPACKETDELAY");
            out.Value(FormatAutomationText("%d ms", arm.interPacketDelay));
        }
    }
    if (arm.mode == 1 || arm.mode == 3) {
        if (const std::string_view file = TextOf(arm.destinationFile); !file.empty()) {
            out.Keyword("FILENAME");
            out.Value(std::string(file));
        }
    }
}

void Wait(const CommandRecord& record, const LineTextSettings& settings, bool highlighted,
          const WaitCountdown& countdown, Segments& out) {
    const auto& arm = record.message.params.wait;
    // The setting changes only the label: the stored hour, minute and second are printed without
    // conversion. 7, 5 and 0 give "07:05:00 (UTC Time)" or "07:05:00 (Local Time)".
    const std::string reference = FormatAutomationText(
        settings.useLocalTime ? "%2.2d:%2.2d:%2.2d (Local Time)" : "%2.2d:%2.2d:%2.2d (UTC Time)", arm.hour,
        arm.minute, arm.second);
    std::string time = FormatAutomationText("%2.2d:%2.2d:%2.2d ", arm.hour, arm.minute, arm.second);
    // The countdown goes into time but not into reference, so kinds 28 and 30, which print
    // reference, do not show it.
    if (countdown.shown && highlighted) {
        time += "(Elapsed: " + FormatWaitTime(countdown.elapsedMs) +
                " / Remaining: " + FormatWaitTime(countdown.remainingMs) + ")";
    }
    switch (arm.kind) {
    case 28:
        out.Value(FormatAutomationText("%2.2d/%2.2d/%2.2d ", arm.month, arm.day, arm.year));
        out.Value(reference);
        break;
    case 30:
        out.Value(reference);
        break;
    // Here day is a number of days to wait, whereas kind 28 prints it as part of a date.
    case 29:
        out.Value(FormatAutomationText("%d Day(s)", arm.day));
        out.Value(time);
        break;
    default:
        out.Value(time);
        break;
    }
}

} // namespace

std::uint32_t SegmentColour(SegmentKind kind, bool highlighted) {
    if (highlighted) {
        return kHighlightTextColour;
    }
    switch (kind) {
    case SegmentKind::kKeyword:
        return kKeywordColour;
    case SegmentKind::kComment:
        return kCommentColour;
    case SegmentKind::kValue:
        break;
    }
    // Values arrive here through the break, and the return after the switch gives a colour to any
    // other kind too.
    return kValueColour;
}

std::int64_t LineLeftEdge(std::int32_t indent) {
    // The cast makes the multiplication 64-bit, so a very large indent cannot overflow int. An
    // indent of 2 gives 50 + 40 * 2 = 130.
    return kLineMargin + static_cast<std::int64_t>(kIndentWidth) * indent;
}

std::vector<LineSegment> FormatCommandLine(const CommandRecord& record, const LineTextSettings& settings,
                                           bool highlighted, const WaitCountdown& countdown) {
    Segments out;
    const CommandParams& params = record.message.params;
    switch (TypeOf(record)) {
    case 2:
    case 18:
        // 1 shows NEW and 0 shows the stored path; any other number adds no segment.
        if (params.loadContext.newContext == 1) {
            out.Keyword("NEW");
        } else if (params.loadContext.newContext == 0) {
            out.Value(std::string(TextOf(params.loadContext.path)));
        }
        break;
    case 3:
    case 19:
        RegisterStatistics(record, out);
        break;
    case 4:
    case 20:
        out.Value(Int(params.repeat.count));
        out.Keyword("TIME(S)");
        break;
    // Types 5 and 21 are kept apart because they differ in column count, 7 against 5, and in the
    // side whose titles are used.
    case 5:
        SelectColumns(record, 7, true, out);
        break;
    case 21:
        SelectColumns(record, 5, false, out);
        break;
    case 6:
    case 22:
        SelectInterface(record, out);
        break;
    case 7:
    case 24:
        if (params.specific.refreshPeriod > 0) {
            out.Keyword("REFRESH TIME");
            out.Value(FormatAutomationText("%d second(s)", params.specific.refreshPeriod));
        } else {
            // Without a refresh period the sampling period is printed whatever its value, so this
            // command has a parameter in either case.
            out.Keyword("THROUGHPUT SAMPLING PERIOD");
            out.Value(FormatAutomationText("%d second(s)", params.specific.averagingPeriod));
        }
        break;
    case 8:
        SetAndStart(record, settings, out);
        break;
    case 23:
        SetConnections(record, settings, out);
        break;
    case 11:
        out.Value(ConnectionList(params.stopCnx.cnxFlags));
        break;
    case 14:
    case 30:
        Wait(record, settings, highlighted, countdown, out);
        break;
    case 15:
    case 31:
        out.Keyword(" USING COMMANDLINE");
        out.Value(std::string(TextOf(params.launch.commandLine)));
        break;
    // A type without a layout yields an empty list, which leaves its line with the keyword and
    // perhaps a comment.
    default:
        break;
    }
    return out.Take();
}

std::vector<LineSegment> CommandLineSegments(const CommandRecord& record, const LineTextSettings& settings,
                                             bool highlighted, const WaitCountdown& countdown) {
    const std::int32_t type = TypeOf(record);
    const std::string comment = "-- " + std::string(CommentOf(record));
    // These lines return early with no keyword, and they keep the "-- " even when the comment text
    // is empty.
    if (IsCommentType(type) || type == kPlaceholderType) {
        return {{SegmentKind::kComment, comment}};
    }
    std::vector<LineSegment> segments{{SegmentKind::kKeyword, CommandKeyword(record)}};
    // The loop keeps the returned vector alive until it ends, so moving the texts out of its
    // elements is valid.
    for (LineSegment& segment : FormatCommandLine(record, settings, highlighted, countdown)) {
        segments.push_back(std::move(segment));
    }
    if (!CommentOf(record).empty()) {
        segments.push_back({SegmentKind::kComment, comment});
    }
    return segments;
}

} // namespace ondara
