/*
 * Backs the law editor: answers what each mode offers and is called, and edits the fixed-size law
 * tables inside the context image in place. LawTableOf picks the table of a mode, CountLaws finds
 * its used part, and that count is then handed to the functions that list, remove or move rows.
 * Removal and moving keep the used laws contiguous from entry 0, which CountLaws relies on.
 */
#include "main_program/parameters/law_table.h"

#include "common/text_field.h"
#include "main_program/controls/law_name_rules.h"
#include "main_program/core/formatting.h"
#include "main_program/core/law_range.h"

#include <algorithm>
#include <cstring>

namespace ondara {

int ClampLawMode(int mode) {
    return std::clamp(mode, 0, kLawModeCount - 1);
}

int LawTypeCount(int mode) {
    return ClampLawMode(mode) == 0 ? 2 : 4;
}

// The offered types are the lowest numbers, so one comparison is enough: mode 0 accepts types 0
// and 1 and refuses 2, which mode 1 accepts.
bool LawTypeOffered(int mode, int type) {
    return type >= 0 && type < LawTypeCount(mode);
}

const char* LawTypeName(int type) {
    switch (type) {
    case kLawUniform:
        return "Uniform Law";
    case kLawExponential:
        return "Exponential Law";
    case kLawPareto:
        return "Pareto Law";
    case kLawGauss:
        return "Gauss Law";
    default:
        return "";
    }
}

const char* LawEditorTitle(int mode) {
    switch (ClampLawMode(mode)) {
    case 0:
        return "Ondara V2 Vareveze - Starting Time of the Connections";
    case 1:
        return "Ondara V2 Vareveze - Data Volume to send";
    default:
        return "Ondara V2 Vareveze - Inter Packet Delay";
    }
}

const char* LawEditorHelpKey(int mode, bool fromUnitary) {
    switch (ClampLawMode(mode)) {
    case 0:
        return "HELP-EDIT-LAWS-AUTOMATIC-STARTING";
    case 1:
        return fromUnitary ? "HELP-EDIT-LAWS-UNITARY-VOLUME" : "HELP-EDIT-LAWS-AUTOMATIC-VOLUME";
    default:
        return "HELP-MENU";
    }
}

LawDefinition* LawTableOf(ContextImage& image, int mode) {
    switch (ClampLawMode(mode)) {
    case 0:
        return image.StartTimeLaws;
    case 1:
        return image.VolumeLaws;
    default:
        return image.InterPacketDelayLaws;
    }
}

// usedUnit matters for volumes only; durations ignore it.
std::string FormatLawValueOfMode(std::uint64_t value, int mode, std::uint32_t usedUnit) {
    return ClampLawMode(mode) == 1 ? FormatVolume(value, usedUnit) : FormatDuration(value);
}

std::string FormatLawRangeOfMode(const LawParameters& law, int mode, std::uint32_t usedUnit) {
    return FormatLawValueOfMode(LawMinimum(law), mode, usedUnit) + " to " +
           FormatLawValueOfMode(LawMaximum(law), mode, usedUnit);
}

std::string LawDescription(std::string_view typeName, const LawParameters& law, int mode,
                           std::uint32_t usedUnit) {
    return std::string(typeName) + "\nRange: " + FormatLawRangeOfMode(law, mode, usedUnit);
}

int CountLaws(const LawDefinition* laws) {
    int n = 0;
    // The bound is tested first, so a full table stops the loop before an entry past its end is
    // read.
    while (n < kLawCount && laws[n].name[0] != '\0') {
        ++n;
    }
    return n;
}

std::vector<std::string> LawNames(const LawDefinition* laws, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < std::min(count, kLawCount); ++i) {
        names.push_back(TextString(laws[i].name));
    }
    return names;
}

std::string NewLawName(const std::vector<std::string>& names) {
    return UniqueLawLabel(names, -1, "New Law");
}

std::string CopyLawName(const std::vector<std::string>& names, std::string_view sourceName) {
    return UniqueLawLabel(names, -1, "Copy of " + std::string(sourceName));
}

void ClearLaw(LawDefinition& law, int typeField) {
    // Clears the whole entry, old text behind a terminator included, because LawTablesDiffer
    // compares raw bytes.
    std::memset(&law, 0, sizeof law);
    law.parameters.type = typeField;
}

void RemoveLaw(LawDefinition* laws, int count, int row, int mode) {
    count = std::clamp(count, 0, kLawCount);
    if (row < 0 || row >= count) {
        return;
    }
    if (row == count - 1) {
        ClearLaw(laws[row], 0);
        return;
    }
    // With 4 laws and row 1 removed, 4 - 1 - 1 = 2 entries move up and entry 3 is cleared. The
    // ranges overlap, hence memmove.
    std::memmove(&laws[row], &laws[row + 1],
                 sizeof(LawDefinition) * static_cast<std::size_t>(count - row - 1));
    ClearLaw(laws[count - 1], ClampLawMode(mode));
}

int MoveLaw(LawDefinition* laws, int count, int source, int drop) {
    count = std::clamp(count, 0, kLawCount);
    if (source <= 0 || source >= count || drop <= 0 || drop >= count) {
        return -1;
    }
    // The law lands just above the row it was dropped on.
    const int target = source < drop ? drop - 1 : drop;
    // Dropping a law on itself or on the row just below it changes nothing: source 2 and drop 3
    // give target 2.
    if (target == source) {
        return -1;
    }
    // The copy is needed because the shift overwrites the source entry. With source 1 and drop 4
    // the target is 3: entries 2 and 3 move up to 1 and 2, then the law lands in 3.
    const LawDefinition moved = laws[source];
    if (source < target) {
        std::memmove(&laws[source], &laws[source + 1],
                     sizeof(LawDefinition) * static_cast<std::size_t>(target - source));
    } else {
        std::memmove(&laws[target + 1], &laws[target],
                     sizeof(LawDefinition) * static_cast<std::size_t>(source - target));
    }
    laws[target] = moved;
    return target;
}

bool LawTablesDiffer(const LawDefinition* a, const LawDefinition* b) {
    // The size comes from the table type, so both pointers must address complete tables.
    return std::memcmp(a, b, sizeof(LawTable)) != 0;
}

void CopyLawTable(LawDefinition* to, const LawDefinition* from) {
    std::memcpy(to, from, sizeof(LawTable));
}

} // namespace ondara
