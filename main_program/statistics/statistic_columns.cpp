/*
 * Maps the positions of list columns to statistic numbers, and those numbers to titles. A context
 * image stores a column array for each part; ShownStatistic reduces an entry to a usable number or
 * -1, and ColumnName turns -1 into an empty title, so callers can chain the two without checks of
 * their own. Export titles start from the same names and add a unit.
 */
#include "main_program/statistics/statistic_columns.h"

#include "main_program/core/context_file.h"
#include "main_program/core/formatting.h"
#include "main_program/core/units.h"

namespace ondara {

// The position is the statistic number, so the order must match the cases of SenderCellText and
// ExportTitleField.
const std::array<const char*, kStatisticCount> SenderColumnNames = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume", "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume", "Rx\nPackets",
    "Remaining Volume", "Volume To Send",      "\nRTT",      "\nJitter",
    "Seq. Num. Errors",
};

// Differs from the sender's table from 8 to 10, in step with ReceiverCellText.
const std::array<const char*, kStatisticCount> ReceiverColumnNames = {
    "Tx Throughput",    "Tx Pkts\nThroughput", "Tx\nVolume",     "Tx\nPackets",
    "Rx Throughput",    "Rx Pkts\nThroughput", "Rx\nVolume",     "Rx\nPackets",
    "Data Not Echoed",  "Remaining Volume",    "Volume To Send", "\nJitter",
    "Seq. Num. Errors",
};

const char* ColumnName(bool receiverPart, std::int32_t statistic) {
    // Checked before the cast, since -1 as an unsigned index would lie far outside the table.
    if (statistic < 0 || statistic >= kStatisticCount) {
        return "";
    }
    return receiverPart ? ReceiverColumnNames[static_cast<std::size_t>(statistic)]
                        : SenderColumnNames[static_cast<std::size_t>(statistic)];
}

// The array has room for all 13 statistics, but entries past the shown ones are ignored: k = 5
// gives -1 for the receiver even if a valid number is stored there.
std::int32_t ShownStatistic(const std::int32_t (&columns)[kStatisticCount], int k, bool receiverPart) {
    const int shown = receiverPart ? kReceiverShownColumns : kSenderShownColumns;
    if (k < 0 || k >= shown) {
        return -1;
    }
    return SafeStatisticColumn(columns[k]);
}

std::array<std::string, kSenderShownColumns> ShownColumnTitles(const ContextImage& image, bool receiverPart) {
    std::array<std::string, kSenderShownColumns> titles;
    const auto& columns = receiverPart ? image.ReceiverStatsColumns : image.SenderStatsColumns;
    // Runs over seven columns for both parts; for the receiver, 5 and 6 come back as -1 and leave
    // empty titles.
    for (int k = 0; k < kSenderShownColumns; ++k) {
        titles[static_cast<std::size_t>(k)] =
            ColumnName(receiverPart, ShownStatistic(columns, k, receiverPart));
    }
    return titles;
}

std::string ExportTitleField(bool receiverPart, int statistic, std::uint32_t usedUnit) {
    const std::string title = FlattenColumnTitle(ColumnName(receiverPart, statistic));
    const std::string rate(UnitText(UnitWord::KiloBitRate, usedUnit));
    const std::string volume(UnitText(UnitWord::KiloByte, usedUnit));
    switch (statistic) {
    case 0:
    case 4:
        return "\t" + title + " (" + rate + ")";
    case 1:
    case 5:
        return "\t" + title + " (Pkts/s)";
    case 2:
    case 6:
    case 8:
    case 9:
        return "\t" + title + " (" + volume + ")";
    case 3:
    case 7:
        return "\t" + title + " (Pkts)";
    case 10:
        // The one number whose unit depends on the part: a volume for the receiver, a round trip
        // time for the sender.
        return receiverPart ? "\t" + title + " (" + volume + ")" : "\t" + title + " (ms)";
    case 11:
        return "\t" + title + " (ms)";
    case 12:
        return "\t" + title;
    default:
        return {};
    }
}

} // namespace ondara
