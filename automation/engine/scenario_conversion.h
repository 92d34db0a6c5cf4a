#pragma once

// Records of the two older scenario file versions, turned into current records as they are read.

#include "automation/engine/command_record.h"

#include <cstddef>

namespace ondara {

inline constexpr std::size_t kRecordSizeV11 = 624;
inline constexpr std::size_t kRecordSizeV12 = 868;

// Layout of a version 1.1 record.
inline constexpr std::size_t kV11PartOffset = 360;
inline constexpr std::size_t kV11IndentOffset = 364;
inline constexpr std::size_t kV11CommentOffset = 368;

// Fill a zeroed current record from an old one (868 bytes for 1.2, 624 for 1.1). The old comment
// must hold its terminator; the reader checks that first.
void ConvertRecordV12(const unsigned char* old, CommandRecord& record);
void ConvertRecordV11(const unsigned char* old, CommandRecord& record);

// The new index of old REGISTER STATISTICS flag k (0-6) in a Sender or Receiver record.
int ConvertedStatisticFlag(int k, bool sender);

} // namespace ondara
