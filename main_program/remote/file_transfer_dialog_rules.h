#pragma once

// The download dialog's rules without the dialog: the port field, the button states, the host
// check and its history, saving into the configuration and stopping serving at opening.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"
#include "main_program/remote/file_receiving_thread.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondara {

// What the records and the request hold; the dialog's fields take no more.
inline constexpr std::size_t kDownloadFileNameMaxLength = 259;
inline constexpr std::size_t kDownloadHostMaxLength = 91;
inline constexpr std::size_t kHostHistoryLimit = 30;

// The port field's value within 1..65,535; nothing for an empty or other text.
std::optional<int> DownloadPortOf(std::string_view text);

// UpdateButtons. The Stop button, when enabled, has face 0xFCFCF8 and a navy caption.
struct DownloadButtons {
    bool startEnabled = false;
    bool progressEnabled = false;
    bool stopEnabled = false;
    // The fields become the download's parameters (DownloadPort, DownloadRemoteFile, DownloadLocalFile).
    bool copyParameters = false;
};
DownloadButtons EvaluateDownloadButtons(bool hostInvalid, std::string_view portText,
                                        std::string_view remoteFile, std::string_view localFile,
                                        bool downloadRunning);

// CheckHost: true when the host resolves (HostInvalid clear); then the host and its IP version go
// into the image at once, as a later Cancel leaves them.
bool CheckDownloadHost(ContextImage& image, const std::string& host,
                       const AddressResolver& resolver = SystemResolver());

// CheckHost's history entry: a full history drops its oldest name and takes the text last
// without looking for it; otherwise the text is added once.
void EnterHostHistory(std::vector<std::string>& history, const std::string& text);

// SaveParameters: false, after "Invalid source port number...", when the port is out of range.
bool SaveDownloadParameters(ContextImage& image, std::string_view host, std::string_view portText,
                            std::string_view remoteFile, std::string_view localFile);

// The dialog's opening: refused while a file is served or when serving does not end in time (each
// with its box); true once serving has stopped.
bool StopServingForDownloadDialog(FileReceivingThread& receiver);

} // namespace ondara
