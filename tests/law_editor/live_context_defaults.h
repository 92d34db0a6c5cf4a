#pragma once

// For tests that cannot include the configuration records (they see only the dialog openers).

#include <memory>

namespace ondara {
struct ContextImage;
}

namespace ondara::test {

// A configuration image of the test's own, with its defaults.
std::unique_ptr<ContextImage> DefaultContextImage();

} // namespace ondara::test
