/*
 * Holds the rules of the statistics export dialog for either part, sender or receiver.
 * ExportDialogStart turns the stored parameters into dialog input, and ApplyExportDialog checks
 * the edited input and writes it back. Its checks all come before the first write, so a refused
 * dialog leaves the parameters as they were and names the field to focus.
 */
#include "main_program/statistics/export_parameters_rules.h"

#include "common/text_field.h"
#include "main_program/core/formatting.h"
#include "main_program/core/units.h"
#include "main_program/resources/strings.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/statistic_columns.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

// Skips leading white space, takes one optional sign, then reads digits up to the first other
// character: " -5" gives -5, "12abc" gives 12, and a text without digits gives 0.
std::int64_t ReadDecimalText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        // Further digits are passed over once the value reaches 10^12, so it stays below 10^13 and
        // cannot overflow.
        if (value < 1000000000000LL) {
            value = value * 10 + (text[i] - '0');
        }
    }
    return negative ? -value : value;
}

bool ExportSizeValid(std::string_view sizeText) {
    const std::int64_t v = ReadDecimalText(sizeText);
    return v >= kExportSizeMin && v <= kExportSizeMax;
}

bool ExportOkEnabled(std::string_view fileName, bool anyConnection, bool anyStatistic,
                     std::string_view sizeText) {
    // Only a positive size is asked for here; the upper bound is left to ExportSizeValid.
    return !fileName.empty() && anyConnection && anyStatistic && ReadDecimalText(sizeText) > 0;
}

ExportDialogTexts ExportDialogTextsFor(bool receiverPart, std::uint32_t usedUnit) {
    ExportDialogTexts texts;
    texts.title = LoadString(receiverPart ? 191 : 192);
    texts.enableText = LoadString(receiverPart ? 225 : 224);
    texts.explanation = LoadString(receiverPart ? 228 : 227);
    texts.sizeLabel = BinaryUnits(usedUnit) ? "Max Size (1 to 999 MiB):" : "Max Size (1 to 999 MB):";
    texts.helpKey = receiverPart ? "HELP-EXPORTSTATS-RECEIVER" : "HELP-EXPORTSTATS-SENDER";
    for (int i = 0; i < kStatisticCount; ++i) {
        texts.statisticTitles[static_cast<std::size_t>(i)] = FlattenColumnTitle(ColumnName(receiverPart, i));
    }
    return texts;
}

// Also changes params: anyConnection and anyStatistic are set to 1 when an entry is found, and
// keep their value when none is.
ExportDialogInput ExportDialogStart(ExportParameters& params) {
    ExportDialogInput input;
    input.enableChecked = params.enabled != 0;
    for (int i = 0; i < kCnxCount; ++i) {
        if (params.connections[i] != 0) {
            input.connections[static_cast<std::size_t>(i)] = true;
            params.anyConnection = 1;
        }
    }
    for (int i = 0; i < kStatisticCount; ++i) {
        if (params.statistics[i] != 0) {
            input.statistics[static_cast<std::size_t>(i)] = true;
            params.anyStatistic = 1;
        }
    }
    input.fileName = TextString(params.fileName);
    input.sizeText = std::to_string(params.maxSizeMB);
    return input;
}

ExportDialogOutcome ApplyExportDialog(ExportParameters& params, const ExportParameters& other,
                                      const ExportDialogInput& input, std::uint32_t usedUnit) {
    ExportDialogOutcome outcome;
    // With the box unticked, nothing else is checked or stored: only enabled becomes 0, and the
    // other edits are dropped.
    if (input.enableChecked) {
        const bool receiverPart = params.part == 1;
        if (input.fileName == TextOf(other.fileName)) {
            outcome.accepted = false;
            outcome.message = LoadString(receiverPart ? kStringSameAsSender : kStringSameAsReceiver);
            outcome.focus = ExportDialogFocus::FileName;
            return outcome;
        }
        platform::UniqueFd fd;
        // The file is opened only when its name has changed. For an unchanged name fd stays
        // invalid, which also skips the size check below.
        if (input.fileName != TextOf(params.fileName)) {
            int error = 0;
            fd = OpenExportFileDescriptor(input.fileName, &error);
            if (!fd.Valid()) {
                outcome.accepted = false;
                outcome.message = FormatText(LoadString(kStringExportCannotOpen), input.fileName.c_str());
                outcome.focus = ExportDialogFocus::FileName;
                return outcome;
            }
        }
        // The field takes three digits; a longer text is still kept within the record's range.
        const std::int64_t limit =
            std::clamp<std::int64_t>(ReadDecimalText(input.sizeText), INT32_MIN, INT32_MAX);
        if (fd.Valid()) {
            struct stat st {};
            // If fstat fails, the file counts as empty and the size check goes on with 0.
            const std::uint64_t size =
                ::fstat(fd.Get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
            fd.Reset(); // its writer lock goes before the export itself takes the file
            if (ExportSizeOverLimit(size, static_cast<std::int32_t>(limit), usedUnit)) {
                outcome.accepted = false;
                outcome.message = FormatText(LoadString(kStringExportMaxSize), input.fileName.c_str());
                outcome.focus = ExportDialogFocus::Size;
                return outcome;
            }
        }
        // Reached only after every check has passed, so the selections, name and size are stored
        // together.
        for (int i = 0; i < kCnxCount; ++i) {
            params.connections[i] = input.connections[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        for (int i = 0; i < kStatisticCount; ++i) {
            params.statistics[i] = input.statistics[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        CopyText(params.fileName, input.fileName);
        params.maxSizeMB = static_cast<std::int32_t>(limit);
    }
    params.enabled = input.enableChecked ? 1 : 0;
    return outcome;
}

} // namespace ondara
