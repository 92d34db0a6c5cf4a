/*
 * Loads, saves and resets the configuration image held in ContextState, and keeps the rows, window
 * title and file receiving thread in step with it. A load fills a separate image through
 * LoadContext and reaches the live one, whole or one side, after the size and version checks have
 * passed. Saving ends in OnFileSave, which goes through Save As when there is no current path and
 * is entered again once there is one. Order matters in a load: export files close before the copy,
 * rows reload after it, and the context is marked saved last.
 */
#include "main_program/core/context_file.h"

#include "common/program_names.h"
#include "common/prompt.h"
#include "common/text_field.h"
#include "common/trace.h"
#include "main_program/core/address.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_conversion.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/core/runtime_reset.h"
#include "main_program/resources/strings.h"
#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

// String table ids for LoadString. The texts of kNotAContext and kCannotReadContext are format
// strings: the first is given the path, the second the path and the system error text, so their
// placeholders must match those arguments.
constexpr int kStopConnectionsBeforeNew = 153;
constexpr int kFileDownloadingInProgress = 154;
constexpr int kInvalidContextSize = 155;
constexpr int kNotAContext = 156;
constexpr int kStopConnectionsBeforeOpen = 158;
constexpr int kCannotCreateContext = 159;
constexpr int kSaveChangesQuestion = 160;
constexpr int kCannotReadContext = 163;

// A stored interface text equal to this carries no addresses, and ReloadRows skips the address
// update for such a row.
constexpr const char* kUndefinedInterface = "Undefined";

void ShowBox(int stringId, PromptIcon icon) {
    CurrentPrompt().Show(PromptRequest{kProductTitle, LoadString(stringId), icon, PromptButtons::Ok});
}

// Reads at most kContextReadLimit bytes of a regular file: a FIFO or device path cannot hold the
// GUI thread.
bool ReadLimited(const std::string& path, std::vector<std::uint8_t>& buffer, std::size_t& count, int& error) {
    const platform::UniqueFd fd(platform::OpenUserFile(path, O_RDONLY));
    if (!fd.Valid()) {
        error = errno;
        return false;
    }
    count = 0;
    bool ok = true;
    // The buffer size is the read limit. A read may return fewer bytes than asked, so the loop
    // goes on until end of file, a full buffer or an error; an interrupted read (EINTR) matches no
    // branch and is simply tried again.
    while (count < buffer.size()) {
        const ssize_t n = read(fd.Get(), buffer.data() + count, buffer.size() - count);
        if (n > 0) {
            count += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            ok = false;
            break;
        }
    }
    return ok;
}

void CloseExportFiles(ContextServices& services) {
    if (services.CloseReceiverExportFile()) {
        Trace(kTraceNetwork, "Receiver Export file is closed");
    }
    if (services.CloseSenderExportFile()) {
        Trace(kTraceNetwork, "Sender export file has been closed");
    }
}

void ReportLoadFailure(ContextServices& services, const ContextLoadResult& result, const std::string& text,
                       bool interactive, bool partial, bool senderPart) {
    // Interactive loads outside a scenario get a box. During a scenario, an interactive partial
    // load sets the automation error, while a whole load is quiet, so no box waits for an answer
    // in the middle of the run. Non-interactive loads are quiet in each case.
    const bool quiet = !interactive || (services.ScenarioRunning() && !partial);
    if (quiet) {
        // A size failure goes to the event log only.
        if (result.error != ContextLoadError::Size) {
            Trace(kTraceGeneral, "%s", text.c_str());
        }
        MyReportEvent(text.c_str());
    } else if (services.ScenarioRunning()) {
        services.SetAutomationError(senderPart, text);
    } else {
        CurrentPrompt().Show(PromptRequest{kProductTitle, text, PromptIcon::Error, PromptButtons::Ok});
    }
}

// Copies one side's connection records and export parameters and resets that side's status
// records. The other side and the settings common to both stay as they are in the live image.
void ApplyPart(ContextImage& live, const ContextImage& image, bool senderPart,
               const RunTimeResetFunction& reset) {
    if (senderPart) {
        std::memcpy(live.SenderCnx, image.SenderCnx, sizeof image.SenderCnx);
        live.SenderExportParameters = image.SenderExportParameters;
        reset(RunTimeReset::SenderStatusRecords);
    } else {
        std::memcpy(live.ReceiverCnx, image.ReceiverCnx, sizeof image.ReceiverCnx);
        live.ReceiverExportParameters = image.ReceiverExportParameters;
        reset(RunTimeReset::ReceiverStatusRecords);
    }
}

void ReloadRows(ContextServices& services, const ContextImage& live, bool senderSide) {
    const CnxParameters* records = senderSide ? live.SenderCnx : live.ReceiverCnx;
    for (int n = 0; n < kCnxCount; ++n) {
        // The row gets its addresses from the text stored in the record, before LoadRows below
        // runs for the whole side.
        const std::string_view text = TextOf(records[n].interfaceText);
        if (text != kUndefinedInterface) {
            services.SetRowInterfaceAddresses(senderSide, n, AddressesFromInterfaceText(text));
        }
    }
    services.LoadRows(senderSide);
}

} // namespace

ContextLoadResult LoadContext(const std::string& path, ContextImage& out, std::uint32_t usedUnit) {
    std::vector<std::uint8_t> buffer(kContextReadLimit, 0);
    std::size_t count = 0;
    int error = 0;
    if (!ReadLimited(path, buffer, count, error)) {
        return {ContextLoadError::Read, error};
    }
    // Rejects a size that no layout has before the version word is looked at, so a file of a wrong
    // length is reported as a size error and not as an unknown version.
    if (!IsContextFileSize(count)) {
        return {ContextLoadError::Size, 0};
    }
    std::uint32_t version = 0;
    std::memcpy(&version, buffer.data(), sizeof version);
    // The size test above accepts the size of any layout; this one ties it to the file's own
    // version. A file with the length of one layout and the version word of another passes the
    // first test and stops at the second.
    const std::size_t expected = ContextFileSizeForVersion(version);
    if (expected == 0) {
        return {ContextLoadError::Version, 0};
    }
    // A layout's bytes must all be there: a short file is never converted from the zeroed tail.
    if (count != expected) {
        return {ContextLoadError::Size, 0};
    }
    // Version and size have both been matched by now, which are the two conditions on which the
    // conversion refuses a file.
    if (IsOldContextVersion(version)) {
        ConvertOldContext(buffer.data(), count, out, usedUnit);
    } else {
        // A current file is the image byte for byte, so values out of range arrive unchanged. Code
        // that uses them has to go through the range helpers in the header.
        std::memcpy(&out, buffer.data(), sizeof out);
    }
    return {};
}

std::string ContextLoadErrorText(const ContextLoadResult& result, const std::string& path) {
    switch (result.error) {
    case ContextLoadError::Read:
        return FormatText(LoadString(kCannotReadContext), path.c_str(), std::strerror(result.systemError));
    case ContextLoadError::Size:
        return LoadString(kInvalidContextSize);
    case ContextLoadError::Version:
        return FormatText(LoadString(kNotAContext), path.c_str());
    case ContextLoadError::None:
        break;
    }
    return {};
}

// The bytes of ContextImage are the file format. Adding, moving or resizing a field changes what
// is written, and then needs a version word and file size of its own.
bool SaveContextFile(const std::string& path, const ContextImage& image) {
    // The new file replaces only a regular file, never a device, a FIFO or a kernel file.
    if (path.empty() || platform::CheckUserFileDestination(path) != 0) {
        return false;
    }
    return platform::WriteFileAtomically(
               path, std::string_view(reinterpret_cast<const char*>(&image), sizeof image))
        .ok;
}

bool ReadContextFile(ContextState& state, ContextServices& services, const std::string& path,
                     bool interactive, bool partial, bool senderPart, const RunTimeResetFunction& reset) {
    state.gui.Check();
    // Loading into a separate image keeps the live one intact when the file is refused, and lets a
    // partial load pick one side out of a complete file.
    auto image = std::make_unique<ContextImage>();
    const ContextLoadResult result = LoadContext(path, *image, state.usedUnit.load());
    if (result.error != ContextLoadError::None) {
        ReportLoadFailure(services, result, ContextLoadErrorText(result, path), interactive, partial,
                          senderPart);
        // The live settings stay after a refused file, but they lose their path, so the next Save
        // asks for a name instead of writing to the earlier file.
        state.currentPath.clear();
        UpdateTitle(state, services);
        // OnFileOpen stops this thread before calling here, so the failure exit has to start it
        // again just as the success exit does.
        services.StartFileReceivingThreadIfStopped();
        return false;
    }

    state.currentPath = path;
    // Done before the export parameters are replaced, while the open files still belong to the
    // settings in the live image.
    CloseExportFiles(services);
    ContextImage& live = state.LiveContextImage;
    if (partial) {
        ApplyPart(live, *image, senderPart, reset);
    } else {
        live = *image;
        reset(RunTimeReset::AllStatusRecords);
    }
    UpdateTitle(state, services);
    // The row checks of the reload must not feed the address history; they read the core switch.
    state.AutoCompleteActive = false;
    services.SetAutoCompleteActive(false);
    // The flag comes from the file or from the earlier live image; a context that has just been
    // loaded starts with it cleared.
    live.automaticRunning = 0;

    ReloadRows(services, live, false);
    ReloadRows(services, live, true);
    services.InitSenderStatisticsFromContext();
    services.InitGraphControls();
    // The switch takes the value of the live image after the load, not the one it had before. For
    // a partial load that setting was not copied, so the existing one applies again.
    state.AutoCompleteActive = live.autoCompleteEnabled != 0;
    services.SetAutoCompleteActive(state.AutoCompleteActive);

    MarkContextSaved(state);
    services.AddRecentContext(path);
    services.ResetStartStopButtons();
    services.StartFileReceivingThreadIfStopped();
    return true;
}

void OnFileNew(ContextState& state, ContextServices& services, const RunTimeResetFunction& reset) {
    state.gui.Check();
    const bool scenario = services.ScenarioRunning();
    const bool senderPart = services.AutomationLoadPartIsSender();
    if (services.AnyConnectionActive()) {
        if (scenario) {
            services.SetAutomationError(senderPart,
                                        "Load a new context failed! You should stop all incoming and "
                                        "outgoing connections before resetting the current context.");
        } else {
            ShowBox(kStopConnectionsBeforeNew, PromptIcon::Warning);
        }
        return;
    }
    // Asked after the connection check, so the user is not questioned about a reset that is
    // refused anyway. A scenario or a wizard reset goes on without the question.
    if (!scenario && !state.WizardResetting.load()) {
        AskSaveIfModified(state, services);
    }
    CloseExportFiles(services);
    // A refusal leaves here with the live image and the current path untouched.
    if (!services.StopFileReceivingThread(false)) {
        if (scenario) {
            services.SetAutomationError(senderPart,
                                        "Load a new context failed! File downloading is in progress.");
        } else {
            ShowBox(kFileDownloadingInProgress, PromptIcon::Error);
        }
        return;
    }
    // A scenario resets just the side its load part names, so the other side keeps its settings;
    // the menu command resets the whole image.
    if (scenario) {
        ResetSideToDefaults(state.LiveContextImage, senderPart);
    } else {
        InitDefaultContext(state.LiveContextImage, state.usedUnit.load(), services, reset);
    }
    state.currentPath.clear();
    services.LoadRows(false);
    services.LoadRows(true);
    services.InitSenderStatisticsFromContext();
    services.InitGraphControls();
    services.FillScenarioSenderPage();
    MarkContextSaved(state);
    UpdateTitle(state, services);
    services.StartFileReceivingThreadIfStopped();
    services.ResetStartStopButtons();
}

void OnFileOpen(ContextState& state, ContextServices& services, const RunTimeResetFunction& reset) {
    if (services.AnyConnectionActive()) {
        ShowBox(kStopConnectionsBeforeOpen, PromptIcon::Warning);
        return;
    }
    AskSaveIfModified(state, services);
    if (!services.StopFileReceivingThread(false)) {
        ShowBox(kFileDownloadingInProgress, PromptIcon::Error);
        return;
    }
    const std::optional<std::string> path = services.ChooseOpenPath();
    if (!path) {
        // The thread was stopped before the dialog, so a cancelled choice must start it again.
        // With a path chosen, ReadContextFile does so on both its exits.
        services.StartFileReceivingThreadIfStopped();
        return;
    }
    ReadContextFile(state, services, *path, true, false, false, reset);
}

bool OpenDocumentFile(ContextState& state, ContextServices& services, const std::string& path,
                      const RunTimeResetFunction& reset) {
    if (services.AnyConnectionActive()) {
        ShowBox(kStopConnectionsBeforeOpen, PromptIcon::Warning);
    } else {
        ReadContextFile(state, services, path, true, false, false, reset);
    }
    return true;
}

bool OnFileSave(ContextState& state, ContextServices& services) {
    state.gui.Check();
    if (state.currentPath.empty()) {
        // Save As saves through here once it has a path.
        const bool saved = OnFileSaveAs(state, services);
        // The path is still empty when the dialog was cancelled. Otherwise the nested call through
        // SaveContextAs has already updated the title.
        if (state.currentPath.empty()) {
            UpdateTitle(state, services);
        }
        return saved;
    }
    const bool saved = SaveContextFile(state.currentPath, state.LiveContextImage);
    if (saved) {
        MarkContextSaved(state);
    } else {
        // The context is not marked saved here, so the changes still count as unsaved and
        // AskSaveIfModified can offer them again.
        ShowBox(kCannotCreateContext, PromptIcon::Error);
    }
    UpdateTitle(state, services);
    return saved;
}

bool OnFileSaveAs(ContextState& state, ContextServices& services) {
    const std::optional<std::string> path = services.ChooseSavePath(state.currentPath);
    return path && SaveContextAs(state, services, *path);
}

bool SaveContextAs(ContextState& state, ContextServices& services, const std::string& path) {
    state.gui.Check();
    services.AddRecentContext(path);
    // Must be set before OnFileSave, which writes to the current path; with an empty one it would
    // open the Save As dialog again.
    state.currentPath = path;
    return OnFileSave(state, services);
}

void AskSaveIfModified(ContextState& state, ContextServices& services) {
    // Repeats just when a chosen path could not be written. Answering No, cancelling the file
    // dialog or saving successfully ends it, as does the end of the session, when no question may
    // hold things up.
    while (ContextModified(state) && !services.SessionEnding()) {
        const PromptAnswer answer = CurrentPrompt().Show(PromptRequest{
            kProductTitle, LoadString(kSaveChangesQuestion), PromptIcon::Question, PromptButtons::YesNo});
        if (answer != PromptAnswer::Yes) {
            return;
        }
        const std::optional<std::string> path = services.ChooseSavePath(state.currentPath);
        if (!path || SaveContextAs(state, services, *path)) {
            return;
        }
        // The save failed after its own message: ask again rather than let the caller drop the changes.
    }
}

std::string ContextTitle(const ContextState& state, ContextServices& services) {
    if (services.ScenarioRunning()) {
        return std::string(kProductTitle) + " - The Automation Tool is executing a scenario";
    }
    if (!state.currentPath.empty()) {
        return std::string(kProductTitle) + " - " + state.currentPath;
    }
    return kProductTitle;
}

void UpdateTitle(const ContextState& state, ContextServices& services) {
    services.SetMainWindowTitle(ContextTitle(state, services));
}

InterfaceTextAddresses AddressesFromInterfaceText(std::string_view text) {
    constexpr std::size_t kMarkerSkip = 14; // "IPv4 Address: "
    InterfaceTextAddresses out;
    if (const std::size_t at = text.find("IPv4 Address:"); at != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        // The search text has 13 characters and the skip is 14, to take in the space. The minimum
        // covers a text that ends right at the colon, where 13 are removed and an empty rest
        // remains.
        rest.remove_prefix(std::min(kMarkerSkip, rest.size()));
        out.ipv4 = ParseIPv4(rest.substr(0, rest.find(" -")));
        out.hasIPv4 = true;
    }
    if (const std::size_t at = text.find("IPv6 Address:"); at != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        rest.remove_prefix(std::min(kMarkerSkip, rest.size()));
        const std::string host(rest.substr(0, rest.find(')')));
        addrinfo hints{};
        hints.ai_family = AF_INET6;
        // Numeric text only: without this flag a malformed address would be looked up as a host
        // name and could block the caller on the network.
        hints.ai_flags = AI_NUMERICHOST;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr) {
            Trace(kTraceGeneral, "Open context : Problem with IPv6 name resolution. Return code %d", rc);
        } else {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
            // Copies the address bytes alone; a scope given in the text, as in "fe80::1%eth0", is
            // not carried over. The copy has to come before the list is freed below.
            std::memcpy(out.ipv6, &address->sin6_addr, sizeof out.ipv6);
            out.hasIPv6 = true;
        }
        if (found != nullptr) {
            freeaddrinfo(found);
        }
    }
    return out;
}

} // namespace ondara
