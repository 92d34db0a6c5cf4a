#pragma once

// Context files of earlier releases. Each accepted version word has one layout and one file
// size; a file is converted into a current image that starts from the defaults, so fields the
// old layout did not have hold their default values and never bytes of other old fields.

#include "main_program/core/context_image.h"

#include <cstddef>
#include <cstdint>

namespace ondara {

// 0x20600000 files have the current layout and keep their version word.
inline constexpr std::uint32_t kContextVersion26 = 0x20600000;

// The file size that belongs to a version word, current layouts included; 0 for unknown words.
std::size_t ContextFileSizeForVersion(std::uint32_t version);
// True when some accepted layout has this file size.
bool IsContextFileSize(std::size_t size);
// True for the version words of the layouts that need conversion.
bool IsOldContextVersion(std::uint32_t version);

// Converts a whole old file; what it lacks takes the defaults, law descriptions in usedUnit. False,
// with out untouched, when its version word is not an old layout's or its size is not that layout's.
bool ConvertOldContext(const std::uint8_t* data, std::size_t size, ContextImage& out, std::uint32_t usedUnit);

} // namespace ondara
