#pragma once

// The law editor's table operations and the texts of its three modes. A mode is the table being
// edited: 0 starting times, 1 data volumes, 2 inter-packet delays (numbered as the law kinds).
// The used laws are always entries 0 to n-1; row i of the editor's list shows entry i.

#include "main_program/core/context_image.h"

#include <string>
#include <string_view>
#include <vector>

namespace ondara {

inline constexpr int kLawModeCount = 3;

// Out-of-range modes count as the nearest one.
int ClampLawMode(int mode);
// Mode 0 offers Uniform and Exponential, the others all four types.
int LawTypeCount(int mode);
bool LawTypeOffered(int mode, int type);
// "Uniform Law" ... "Gauss Law"; empty for an unknown type.
const char* LawTypeName(int type);
const char* LawEditorTitle(int mode);
const char* LawEditorHelpKey(int mode, bool fromUnitary);
LawDefinition* LawTableOf(ContextImage& image, int mode);

// "<min> to <max>", durations in modes 0 and 2, volumes in mode 1.
std::string FormatLawRangeOfMode(const LawParameters& law, int mode, std::uint32_t usedUnit);
std::string FormatLawValueOfMode(std::uint64_t value, int mode, std::uint32_t usedUnit);
// The description the editor writes: "<type name>\nRange: <min> to <max>".
std::string LawDescription(std::string_view typeName, const LawParameters& law, int mode,
                           std::uint32_t usedUnit);

// The used entries: the named ones from entry 0 up to the first free entry. Named entries after a
// free one (a damaged file) are left alone, so every row keeps addressing its own entry.
int CountLaws(const LawDefinition* laws);
std::vector<std::string> LawNames(const LawDefinition* laws, int count);

// Names of new and copied laws, unique among the rows and cut to fit the name field.
std::string NewLawName(const std::vector<std::string>& names);
std::string CopyLawName(const std::vector<std::string>& names, std::string_view sourceName);

// A free entry: zeros, with the type field set as given.
void ClearLaw(LawDefinition& law, int typeField);
// Removes entry row of count used entries: the later ones move up and the freed last entry is
// zeroed with the type field = mode; a removed last law leaves a zeroed entry.
void RemoveLaw(LawDefinition* laws, int count, int row, int mode);
// Moves the law of row source just above the row it is dropped on. Row 0 neither moves nor takes
// a law above it. Returns the law's new row, or -1 when nothing moves.
int MoveLaw(LawDefinition* laws, int count, int source, int drop);

// Any of the 2,880 bytes differs (descriptions and free entries included).
bool LawTablesDiffer(const LawDefinition* a, const LawDefinition* b);
void CopyLawTable(LawDefinition* to, const LawDefinition* from);

} // namespace ondara
