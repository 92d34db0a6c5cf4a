#pragma once

// What a statistics list row shows: the text of every cell in every state and protocol, the row's
// text and colours. The widgets only paint what these return.

#include "main_program/core/context_image.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/statistics/statistic_columns.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

struct TrafficState;

// Colours as COLORREF values (0x00BBGGRR), the form the rest of the program keeps.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kCellValueColour = 0x800000;   // navy
inline constexpr ColorRef kCellIdleColour = 0x8A8A8A;    // grey: a stopped connection
inline constexpr ColorRef kCellFailureColour = 0x3F3FB6; // failures and problems
inline constexpr ColorRef kCellBlankColour = 0x000000;
inline constexpr ColorRef kCellSeparatorColour = 0xCACACA;
inline constexpr ColorRef kCellEvenRowColour = 0xF7F7F7;
inline constexpr ColorRef kCellOddRowColour = 0xE4E4E4;

inline constexpr char kNotApplicable[] = "N/A";
// The plus-minus sign before a volume that carries the traffic header.
inline constexpr char kPlusMinusPrefix[] = "\xC2\xB1 ";

// "%.<decimals>e" with an exponent of at least three digits ("1.0e+005").
std::string ExponentText(double value, int decimals);
// "99999 p" up to 99,999, then "1.0e+005p".
std::string PacketCountText(std::uint64_t count);
// "%d" up to 99,999, then "1.00e+005"; a value not measured (-1) is "N/A".
std::string SequenceErrorText(std::int64_t errors);
// "N/A" and "----" are centred in their column; other texts are right-aligned.
bool IsCentredCellText(std::string_view text);

// The text of statistic c (0..12) for one connection; "" for any other c. usedUnit: the
// installation's units (core/units.h).
std::string SenderCellText(const SenderCnxStatus& status, const CnxParameters& record, int statistic,
                           std::uint32_t usedUnit);
std::string ReceiverCellText(const ReceiverCnxStatus& status, const CnxParameters& record, int statistic,
                             std::uint32_t usedUnit);

// A vertical separator follows column k unless it is the last or the column is empty.
bool SeparatorAfterColumn(const std::int32_t (&columns)[kStatisticCount], int k, bool receiverPart);

// One row of a statistics list.
struct StatisticsRowView {
    bool showsValues = false;
    std::array<std::string, kSenderShownColumns> cells; // the shown columns, "" when empty
    ColorRef valueColour = kCellValueColour;
    // Without values: one text over the whole row from x = textX.
    std::string text;
    ColorRef textColour = kCellBlankColour;
    int textX = 0;
    bool separators = false; // the empty columns' separators are drawn too
    // Sender rows: the row's Start/Stop button is enabled or disabled; unset leaves it as it is.
    std::optional<bool> enableRowButton;
    bool operator==(const StatisticsRowView&) const = default;
};

// Sender row n, drawn from the live record: the row writes its display marks (failed,
// failureState, hasSent) and, while running, its four rates into that record. ready is the
// readiness check of the row.
StatisticsRowView BuildSenderRow(const TrafficState& traffic, int n, SenderCnxStatus& status,
                                 const ContextImage& image, bool ready, std::uint32_t usedUnit);

// Receiver row n; receiving is the receiver page's receiving flag.
StatisticsRowView BuildReceiverRow(const ReceiverCnxStatus& status, const CnxParameters& record,
                                   const ContextImage& image, bool receiving, std::uint32_t usedUnit);

} // namespace ondara
