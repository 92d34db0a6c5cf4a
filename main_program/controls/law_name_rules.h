#pragma once

// Naming rules of the law editor's list: names stay unique without regard to letter case by a
// " (n)" counter, and always fit the 40-byte name field of a law record.

#include "main_program/core/context_image.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr std::size_t kLawNameMax = sizeof(LawDefinition::name) - 1;

// At most maxBytes of name, never splitting a UTF-8 character.
std::string CutName(std::string_view name, std::size_t maxBytes = kLawNameMax);

// The label a renamed row gets: the typed text, or with " (n)" and the first n that no other
// row uses. The counter always shows: when the whole does not fit the name field, the typed
// part is shortened instead.
std::string UniqueLawLabel(const std::vector<std::string>& labels, int editedRow, std::string_view typed);

// A rename is kept when it is not empty and differs from the old name (letter case counts).
bool LabelAccepted(std::string_view oldLabel, std::string_view newLabel);

// What the list needs from the law editor.
class LawNameListOwner {
public:
    virtual ~LawNameListOwner() = default;
    // The editor's private copy of the law table, kLawCount entries.
    virtual LawDefinition* PrivateLawTable() = 0;
    // Refreshes New/Rename/Delete/Save after a rename.
    virtual void UpdateButtons() = 0;
};

} // namespace ondara
