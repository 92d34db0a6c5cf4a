#pragma once

// The rest of what the statistics lists draw, without the widgets: the sender page's destination
// column (address and port of each connection), the fitting of a long address, the marker bars of
// the scenario pages' companion lists, and the row geometry shared by every list.

#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_image.h"
#include "main_program/statistics/statistic_cells.h"

#include <functional>
#include <string>
#include <vector>

namespace ondara {

inline constexpr int kListRows = kCnxCount;
inline constexpr int kDestinationTextLimit = 180; // pixels
inline constexpr ColorRef kInvalidValueColour = 0x0000FF;

// A text colour that is either a COLORREF or the system's grey text.
struct ListTextColour {
    bool systemGrey = false;
    ColorRef colour = kCellValueColour;
    bool operator==(const ListTextColour&) const = default;
};

struct DestinationRowView {
    std::string address;
    ListTextColour addressColour;
    std::string port;
    ListTextColour portColour;
    bool operator==(const DestinationRowView&) const = default;
};

// Row n of the destination column: the address as the sender parameters page holds it, the
// record's port ("N/A" for ICMP), red where invalid, grey while the connection is not idle.
// `state` is the connection's SenderState.
DestinationRowView BuildDestinationRow(int n, const ContextImage& image, const CnxRows& rows,
                                       std::int32_t state);

// An address wider than `limit` pixels is cut to 35 characters and "...", then 34, and so on,
// until it fits. `width` measures a text in the list's font.
std::string FitDestinationText(const std::string& text, const std::function<int(const std::string&)>& width,
                               int limit = kDestinationTextLimit);

// The x of the marker bars of a companion list in marker mode.
std::vector<int> MarkerBarPositions(bool markerA, bool markerB, bool markerC);

// Row geometry: h = list height / 16; row i spans [h*i + 2, h*(i+1) + 2).
int ListRowHeight(int listHeight);
int ListRowTop(int listHeight, int row);
// Column k of `columns` equal parts of the width spans [k*w, (k+1)*w).
int ListColumnWidth(int listWidth, int columns);

// The row under a y in the list, -1 outside the 16 rows.
int ListRowAt(int listHeight, int y);

// The sender statistics page shows the tooltip of a row button except on SCTP rows.
bool RowButtonShowsTooltip(const ContextImage& image, int n);

} // namespace ondara
