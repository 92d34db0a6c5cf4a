/*
 * Computes the contents and geometry of list rows as plain values. The destination row combines
 * the address held by the rows object with the port in the context image and colours each by
 * validity first and activity second. The geometry functions share one row height and a 2 pixel
 * top offset, so drawing and hit testing agree only while both go through them.
 */
#include "main_program/statistics/statistics_list_rows.h"

#include <algorithm>

namespace ondara {

namespace {

// Cuts at a character boundary (the address may hold UTF-8 from a typed host name).
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they go with their lead byte:
        // C3 A9 counts as one character, not two.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return text.substr(0, i);
}

} // namespace

DestinationRowView BuildDestinationRow(int n, const ContextImage& image, const CnxRows& rows,
                                       std::int32_t state) {
    DestinationRowView view;
    if (n < 0 || n >= kCnxCount) {
        return view;
    }
    const SenderRow row = rows.Sender(n);
    const CnxParameters& record = image.SenderCnx[n];
    const bool busy = state != kSenderIdle;
    view.address = row.addressText;
    // Red needs both marks and wins over the grey of a busy connection.
    if (row.invalidMark && row.unresolvedFlag) {
        view.addressColour.colour = kInvalidValueColour;
    } else if (busy) {
        view.addressColour.systemGrey = true;
    }
    const std::int32_t port = record.port;
    view.port = record.protocol == kProtocolIcmp ? std::string(kNotApplicable) : std::to_string(port);
    if (port == 0 || port > 65535) {
        view.portColour.colour = kInvalidValueColour;
    } else if (busy) {
        view.portColour.systemGrey = true;
    }
    return view;
}

std::string FitDestinationText(const std::string& text, const std::function<int(const std::string&)>& width,
                               int limit) {
    if (width(text) <= limit) {
        return text;
    }
    // Counts characters, not bytes. At 0 the bare "..." is returned even if it is wider than the
    // limit, so the loop cannot end without a result.
    for (int count = 35; count >= 0; --count) {
        std::string cut = FirstCharacters(text, static_cast<std::size_t>(count)) + "...";
        if (width(cut) <= limit || count == 0) {
            return cut;
        }
    }
    return "...";
}

std::vector<int> MarkerBarPositions(bool markerA, bool markerB, bool markerC) {
    std::vector<int> xs;
    // One bar is always present, and its place follows the precedence A, C, B. B alone gives 49
    // and 273; B with C gives 183, 273, 233, so the result is not sorted.
    xs.push_back(markerA ? 208 : markerC ? 183 : markerB ? 49 : 215);
    if (markerB) {
        xs.push_back(273);
    }
    if (markerC) {
        xs.push_back(233);
    }
    return xs;
}

int ListRowHeight(int listHeight) {
    // The division drops the remainder: a height of 330 gives rows of 20 and leaves 10 pixels
    // over.
    return std::max(listHeight, 0) / kListRows;
}

int ListRowTop(int listHeight, int row) {
    return ListRowHeight(listHeight) * row + 2;
}

int ListColumnWidth(int listWidth, int columns) {
    return columns > 0 ? std::max(listWidth, 0) / columns : 0;
}

// The inverse of ListRowTop: at height 320, y = 62 gives 60 / 20 = row 3 and y = 61 still gives
// row 2.
int ListRowAt(int listHeight, int y) {
    const int h = ListRowHeight(listHeight);
    // A list lower than 16 pixels has row height 0 and must not reach the division. A y of 1 would
    // otherwise truncate to row 0.
    if (h <= 0 || y < 2) {
        return -1;
    }
    const int row = (y - 2) / h;
    return row < kListRows ? row : -1;
}

bool RowButtonShowsTooltip(const ContextImage& image, int n) {
    // The range test comes first because it guards the array access.
    return n >= 0 && n < kCnxCount && image.SenderCnx[n].protocol != kProtocolSctp;
}

} // namespace ondara
