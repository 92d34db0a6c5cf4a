#pragma once

// Automation's Insert Command dialog, opened on a test's display as a user opens it.

#include "tests/x11/x11_session.h"

#include <optional>

namespace ondara::test {

inline constexpr char kInsertTitle[] = "Automation Tool for Ondara V2 Vareveze - Insert Command Line";

// With the tool's frame shown: a new scenario, then a double click on the Sender Part's placeholder
// line, the first line under its title. The dialog's window, or nullopt (with the failure added)
// when a step did not show.
std::optional<WindowId> OpenInsertCommandDialog(XvfbDisplay& display, WindowId frame);

} // namespace ondara::test
