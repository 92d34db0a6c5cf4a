#pragma once

// The export parameters dialog's rules without the dialog: when OK is enabled, and what OK checks
// and stores into the part's record.

#include "main_program/core/context_image.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

inline constexpr int kExportSizeMin = 1;
inline constexpr int kExportSizeMax = 999;
inline constexpr int kStringSameAsSender = 231;
inline constexpr int kStringSameAsReceiver = 232;

// The size text read as a decimal integer, as the dialog reads it (leading digits; none gives 0).
std::int64_t ReadDecimalText(std::string_view text);
// The size field accepts 1..999.
bool ExportSizeValid(std::string_view sizeText);
// OK is enabled: a file name, a connection, a statistic and a size above 0.
bool ExportOkEnabled(std::string_view fileName, bool anyConnection, bool anyStatistic,
                     std::string_view sizeText);

struct ExportDialogInput {
    bool enableChecked = false;
    std::string fileName;
    std::string sizeText;
    std::array<bool, kCnxCount> connections{};
    std::array<bool, kStatisticCount> statistics{};
};

// Where the dialog puts the focus after a refused OK.
enum class ExportDialogFocus { None, FileName, Size };

struct ExportDialogOutcome {
    bool accepted = true; // the dialog closes with OK
    std::string message;  // the error box text when refused
    ExportDialogFocus focus = ExportDialogFocus::None;
};

// The dialog's texts for one part.
struct ExportDialogTexts {
    std::string title;       // string 191 or 192
    std::string enableText;  // string 225 or 224
    std::string explanation; // string 228 or 227
    std::string sizeLabel;   // MB or MiB with binary units
    std::string helpKey;
    std::array<std::string, kStatisticCount> statisticTitles; // the part's one-line column titles
};
ExportDialogTexts ExportDialogTextsFor(bool receiverPart, std::uint32_t usedUnit);

// What the dialog shows when it opens: the boxes from the record's flags, the file name and the
// size. The record's marks anyConnection and anyStatistic are set when a box is checked (never
// cleared here).
ExportDialogInput ExportDialogStart(ExportParameters& params);

// OK of the dialog for one part's record (params.part says which); other is the other part's
// record. A new file name is opened (created when missing) and its size checked against the limit;
// a refused OK stores nothing. With the export unchecked only `enabled` is stored.
ExportDialogOutcome ApplyExportDialog(ExportParameters& params, const ExportParameters& other,
                                      const ExportDialogInput& input, std::uint32_t usedUnit);

} // namespace ondara
