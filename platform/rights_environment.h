#pragma once

// What a run that holds rights (file capabilities, or root started for a user through the launcher)
// keeps of the environment it was given. Qt and the libraries below it load code from folders and
// modules their variables name (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS, GTK_MODULES, ...) whatever
// the kernel's secure mode, which only stops the dynamic loader's own variables: the user who
// starts such a run must not choose code that runs with its rights.

#include <string>
#include <vector>

namespace ondara::platform {

// The entries (NAME=value) of `environment` such a run keeps, in their order: the display (DISPLAY,
// WAYLAND_DISPLAY, XAUTHORITY), HOME, XDG_*, the locale (LANG, LANGUAGE, LC_*), TZ, PATH, TMPDIR,
// QT_QPA_PLATFORM and Qt's scaling variables, USER and LOGNAME; with `sanitizerOptions`, the
// sanitizers' options. An entry without '=' is dropped. The launcher's PKEXEC_UID and SUDO_* go:
// an elevated start has become its user before (platform/user_identity.h).
std::vector<std::string> EnvironmentKeptWithRights(const std::vector<std::string>& environment,
                                                   bool sanitizerOptions);

// Whether this run holds rights: the kernel runs it in secure mode (AT_SECURE: file capabilities,
// set-user-id or set-group-id), or it was started elevated (decided before the served user's
// identity was taken).
bool RunHoldsRights(bool startedElevated);

// Replaces the process's environment with its EnvironmentKeptWithRights (the sanitizers' options kept in a
// sanitizer build, whose runs start children that need their suppressions). Call it before
// anything reads the environment on another thread.
void KeepOnlyNeededEnvironment();

} // namespace ondara::platform
