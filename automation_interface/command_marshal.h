#pragma once

// NDR form of the two records. A CommandMessage travels as its code and then only the arm the
// code selects, field by field in the arm's own order, padding bytes included, so a protocol
// name that runs on into the next field arrives as it was sent. LoadContextParams alone leaves
// its trailing padding byte off the wire.

#include "automation_interface/command_message.h"
#include "platform/rpc/ndr.h"

#include <cstddef>

namespace ondara {

// Bytes the arm of `code` takes on the wire after the code.
std::size_t WireSizeOfArm(std::int32_t code);

void WriteCommandMessage(platform::rpc::NdrWriter& writer, const CommandMessage& message);
// Zeroes `message` first, so nothing beyond the selected arm keeps old bytes. False on short input.
bool ReadCommandMessage(platform::rpc::NdrReader& reader, CommandMessage& message);

void WriteCommandResult(platform::rpc::NdrWriter& writer, const CommandResult& result);
bool ReadCommandResult(platform::rpc::NdrReader& reader, CommandResult& result);

} // namespace ondara
