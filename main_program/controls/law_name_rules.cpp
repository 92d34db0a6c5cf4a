/*
 * Shortens law names to a byte limit without splitting a UTF-8 character, numbers a typed name
 * until it clashes with no other row, and decides whether the result counts as a change.
 */
#include "main_program/controls/law_name_rules.h"

#include <cctype>

namespace ondara {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The first row whose label equals the candidate without regard to case, -1 for none.
int FindLabel(const std::vector<std::string>& labels, std::string_view candidate) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (EqualNoCase(labels[i], candidate)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

std::string CutName(std::string_view name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) {
        return std::string(name);
    }
    // name[end] is the first byte dropped. Cutting "abcdé" to 5 bytes would split the é, so end
    // steps back to 4.
    std::size_t end = maxBytes;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(name.substr(0, end));
}

std::string UniqueLawLabel(const std::vector<std::string>& labels, int editedRow, std::string_view typed) {
    std::string candidate = CutName(typed);
    for (int n = 1;; ++n) {
        const int match = FindLabel(labels, candidate);
        if (match < 0 || match == editedRow) {
            return candidate;
        }
        const std::string suffix = " (" + std::to_string(n) + ")";
        // Built from the typed text each time, so suffixes do not pile up: with Tax and Tax (1) in
        // other rows, tax becomes tax (2).
        candidate = CutName(typed, kLawNameMax - suffix.size()) + suffix;
    }
}

bool LabelAccepted(std::string_view oldLabel, std::string_view newLabel) {
    // This comparison respects case, so Tax to TAX is a change.
    return !newLabel.empty() && newLabel != oldLabel;
}

} // namespace ondara
