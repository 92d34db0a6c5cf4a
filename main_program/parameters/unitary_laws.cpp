/*
 * Turns a law table into combo choices, rewriting the description of each named entry on the way,
 * and looks laws up again by table index.
 */
#include "main_program/parameters/unitary_laws.h"

#include "common/text_field.h"
#include "main_program/core/formatting.h"

namespace ondara {

bool NamesUsedLaw(const LawTable& table, int index) {
    // The range test comes first, because -1 stands for no choice and must not reach the table.
    return index >= 0 && index < kLawCount && table[index].name[0] != '\0';
}

std::string RebuiltLawDescription(std::string_view description, const LawParameters& parameters, LawKind kind,
                                  std::uint32_t usedUnit) {
    std::string text(description);
    // The search resumes past the replaced word. "law A\nold" ends as "Law A\n" plus the new range
    // text.
    for (std::size_t at = text.find("law"); at != std::string::npos; at = text.find("law", at + 3)) {
        text[at] = 'L';
    }
    const std::size_t lineEnd = text.find('\n');
    text = lineEnd == std::string::npos ? std::string() : text.substr(0, lineEnd + 1);
    return text + FormatLawRange(parameters, kind, usedUnit);
}

void RebuildLawDescription(LawDefinition& law, LawKind kind, std::uint32_t usedUnit) {
    CopyText(law.description, RebuiltLawDescription(TextOf(law.description), law.parameters, kind, usedUnit));
}

std::vector<LawChoice> ListUsedLaws(LawTable& table, LawKind kind, std::uint32_t usedUnit) {
    std::vector<LawChoice> choices;
    for (int i = 0; i < kLawCount; ++i) {
        if (table[i].name[0] == '\0') {
            continue;
        }
        // Listing writes to the table, so a description read afterwards reflects the current
        // parameters and unit.
        RebuildLawDescription(table[i], kind, usedUnit);
        choices.push_back({TextString(table[i].name), i});
    }
    return choices;
}

std::string ChosenLawDescription(const LawTable& table, int index) {
    return NamesUsedLaw(table, index) ? TextString(table[index].description) : std::string();
}

// With table indices 0, 3 and 7 listed, index 3 is at position 1.
int ChoicePosition(const std::vector<LawChoice>& choices, int index) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].index == index) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace ondara
