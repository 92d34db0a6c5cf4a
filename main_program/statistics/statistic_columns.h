#pragma once

// The 13 statistics of each part: their titles, the default choice of shown columns and the
// export titles. The same numbers index the list columns, the export selection and the remote
// commands.

#include "main_program/core/context_image.h"

#include <array>
#include <cstdint>
#include <string>

namespace ondara {

inline constexpr int kSenderShownColumns = 7;
inline constexpr int kReceiverShownColumns = 5;

// A "\n" breaks the two-line column title.
extern const std::array<const char*, kStatisticCount> SenderColumnNames;
extern const std::array<const char*, kStatisticCount> ReceiverColumnNames;

inline constexpr std::array<std::int32_t, kSenderShownColumns> kDefaultSenderColumns = {0, 2, 3, 4, 6, 7, 11};
inline constexpr std::array<std::int32_t, kReceiverShownColumns> kDefaultReceiverColumns = {4, 6, 0, 2, 11};

// The title of statistic c of a part; "" for -1 or any number outside 0..12.
const char* ColumnName(bool receiverPart, std::int32_t statistic);

// The statistic of shown column k (0..6 sender, 0..4 receiver): -1 for an empty column, a column
// outside the shown ones, or a stored value outside -1..12.
std::int32_t ShownStatistic(const std::int32_t (&columns)[kStatisticCount], int k, bool receiverPart);

// The titles of the shown columns as the title statics show them ("" for an empty column).
std::array<std::string, kSenderShownColumns> ShownColumnTitles(const ContextImage& image, bool receiverPart);

// One title field of an export file: "\t" and the one-line title with its unit ("\tRTT (ms)").
std::string ExportTitleField(bool receiverPart, int statistic, std::uint32_t usedUnit);

} // namespace ondara
