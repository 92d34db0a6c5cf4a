#pragma once

// Context files (".ctx"): the raw configuration image, loaded whole or one part at a time,
// saved, reset with File New, with the unsaved-change question and the window title.

#include "main_program/core/context_image.h"
#include "main_program/core/context_services.h"
#include "main_program/core/context_state.h"
#include "main_program/core/runtime_reset.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondara {

// A longer file is read only this far, and so is refused for its size.
inline constexpr std::size_t kContextReadLimit = 250000;

enum class ContextLoadError { None, Read, Size, Version };

struct ContextLoadResult {
    ContextLoadError error = ContextLoadError::None;
    int systemError = 0; // errno of a read failure
};

// Reads a context file into a zeroed buffer, checks its size and version, converts an older
// layout (the defaults it adds describe their laws in usedUnit). out is written only on success, so
// a refused file changes nothing.
ContextLoadResult LoadContext(const std::string& path, ContextImage& out, std::uint32_t usedUnit);
// The user text of a load failure.
std::string ContextLoadErrorText(const ContextLoadResult& result, const std::string& path);

// Writes the image to a temporary file beside the target and renames it over the target on
// success, so a failed save leaves the previous file as it was.
bool SaveContextFile(const std::string& path, const ContextImage& image);

// The one loader: File Open, the recent list, the start context and the remote load of one part.
// Failures are reported by box, by trace and event log (not interactive), or as the automation
// error text (partial load while a scenario runs). False when the file was refused. reset clears
// the run-time status records of what was loaded.
bool ReadContextFile(ContextState& state, ContextServices& services, const std::string& path,
                     bool interactive, bool partial, bool senderPart, const RunTimeResetFunction& reset);

// File menu, on the GUI thread. Dialogs come from the services; the path-taking forms are what
// they lead to.
void OnFileNew(ContextState& state, ContextServices& services, const RunTimeResetFunction& reset);
void OnFileOpen(ContextState& state, ContextServices& services, const RunTimeResetFunction& reset);
// An entry of the recent-contexts list; always reports success to the menu.
bool OpenDocumentFile(ContextState& state, ContextServices& services, const std::string& path,
                      const RunTimeResetFunction& reset);
bool OnFileSave(ContextState& state, ContextServices& services);
bool OnFileSaveAs(ContextState& state, ContextServices& services);
bool SaveContextAs(ContextState& state, ContextServices& services, const std::string& path);

// Offers to save unsaved changes; the caller goes on whatever the answer.
void AskSaveIfModified(ContextState& state, ContextServices& services);

std::string ContextTitle(const ContextState& state, ContextServices& services);
void UpdateTitle(const ContextState& state, ContextServices& services);

// The addresses a stored interface text shows ("... (IPv4 Address: a - IPv6 Address: b)").
// A part that is missing, or an IPv6 text that does not convert, is left out.
InterfaceTextAddresses AddressesFromInterfaceText(std::string_view text);

// Values a loaded file may hold out of range. The image keeps them as read, so that a file saves
// back byte-identical; the code that uses such a value reads it through these.
constexpr bool IsValidLawIndex(std::int32_t index) {
    return index >= 0 && index < kLawCount;
}
constexpr std::int32_t SafeStatisticColumn(std::int32_t column) {
    return column >= -1 && column < kStatisticCount ? column : -1;
}
constexpr bool IsValidProtocol(std::int32_t protocol) {
    return protocol >= kProtocolTcp && protocol <= kProtocolSctp;
}
constexpr bool IsValidReceiverMode(std::int32_t mode) {
    return mode >= kReceiverAbsorber && mode <= kReceiverDisable;
}
constexpr bool IsValidPort(std::int32_t port) {
    return port >= 1 && port <= 65535;
}

} // namespace ondara
