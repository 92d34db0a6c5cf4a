#pragma once

// The law choices of the traffic parameter dialogs: which laws a combo lists, the description
// each listed law gets, and whether a stored index names a law at all. Shared by the unitary and
// the automatic-mode dialogs; no window here.

#include "main_program/core/context_image.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// One combo item: the law's name and its index in the table. The index is kept with the item so
// that a table with gaps (a hand-made context file) never maps a combo position to a free entry.
struct LawChoice {
    std::string name;
    int index = -1;
};

// True when index is 0..19 and that entry has a name.
bool NamesUsedLaw(const LawTable& table, int index);

// The description a listed law gets: its first line up to and including the line break (nothing
// when there is none) with every "law" made "Law", then the range text of the law's parameters.
// Volumes are in usedUnit (core/units.h).
std::string RebuiltLawDescription(std::string_view description, const LawParameters& parameters, LawKind kind,
                                  std::uint32_t usedUnit);
// The same, written back into the entry's 80 bytes (cut to fit, always terminated).
void RebuildLawDescription(LawDefinition& law, LawKind kind, std::uint32_t usedUnit);

// The named entries in table order; each listed entry's description is rebuilt and written back.
std::vector<LawChoice> ListUsedLaws(LawTable& table, LawKind kind, std::uint32_t usedUnit);

// The description shown for a chosen law: empty when index names no used law.
std::string ChosenLawDescription(const LawTable& table, int index);

// The combo position of a table index among the choices, -1 when it is not listed.
int ChoicePosition(const std::vector<LawChoice>& choices, int index);

} // namespace ondara
