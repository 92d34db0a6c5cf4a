#pragma once

// The program's side of the helper's pair, as the tests speak it: any message, whole or not.

#include "platform/rights_wire.h"
#include "platform/unique_fd.h"

#include <cstddef>
#include <vector>

namespace ondara::rights {

// Sends `size` bytes of `data` with the descriptors `fds` and waits for the answer; the descriptor
// that came back goes to `got` (closed when `got` is null). An answer of kind 0 and error -1 when
// none came (the helper ended).
platform::RightsAnswer Ask(int channel, const void* data, std::size_t size, const std::vector<int>& fds,
                           platform::UniqueFd* got);

} // namespace ondara::rights
