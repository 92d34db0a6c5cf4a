/*
 * Decides, without any widget, what the download dialog accepts and which buttons it enables. One
 * port parser serves both the button rules and the saving, so they agree on what a valid port is.
 * The host check and the saving write to the shared context image, and an input they refuse leaves
 * that image as it was.
 */
#include "main_program/remote/file_transfer_dialog_rules.h"

#include "common/text_field.h"
#include "main_program/remote/file_transfer_texts.h"

#include <algorithm>

namespace ondara {

// Five characters at most keep the value at 99999 or below, so the int cannot overflow. "2500"
// builds up as 2, 25, 250, 2500 and "00080" gives 80, while "0", "65536", "+80" and " 80" give
// nothing.
std::optional<int> DownloadPortOf(std::string_view text) {
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

DownloadButtons EvaluateDownloadButtons(bool hostInvalid, std::string_view portText,
                                        std::string_view remoteFile, std::string_view localFile,
                                        bool downloadRunning) {
    DownloadButtons b;
    if (hostInvalid || !DownloadPortOf(portText)) {
        return b;
    }
    // A longer name would be cut short in the request or the record and name another file.
    if (remoteFile.empty() || localFile.empty() || remoteFile.size() > kDownloadFileNameMaxLength ||
        localFile.size() > kDownloadFileNameMaxLength) {
        // The parameters follow the fields even while a name is missing or too long; only the
        // buttons stay off. A name of 259 characters passes, one of 260 does not.
        b.copyParameters = true;
        return b;
    }
    b.copyParameters = true;
    b.startEnabled = !downloadRunning;
    b.progressEnabled = downloadRunning;
    b.stopEnabled = downloadRunning;
    return b;
}

bool CheckDownloadHost(ContextImage& image, const std::string& host, const AddressResolver& resolver) {
    if (host.empty() || host.size() > kDownloadHostMaxLength) {
        return false;
    }
    ResolvedAddress resolved;
    if (!ResolveAddress(host, 0, true, &resolved, nullptr, kIpVersionEither, resolver)) {
        return false;
    }
    CopyText(image.remoteHost, host);
    image.remoteHostIsIPv6 = resolved.family == AF_INET6 ? 1 : 0;
    return true;
}

void EnterHostHistory(std::vector<std::string>& history, const std::string& text) {
    if (history.size() >= kHostHistoryLimit) {
        // Drops enough old names for the new one to fit: a list of 30 loses 1, a list of 31 loses
        // 2, and either way 29 remain before the text makes 30.
        history.erase(history.begin(),
                      history.begin() + static_cast<std::ptrdiff_t>(history.size() - kHostHistoryLimit + 1));
        history.push_back(text);
        return;
    }
    if (std::find(history.begin(), history.end(), text) == history.end()) {
        history.push_back(text);
    }
}

bool SaveDownloadParameters(ContextImage& image, std::string_view host, std::string_view portText,
                            std::string_view remoteFile, std::string_view localFile) {
    // Parsed before the first write, so a refused port leaves all four saved values unchanged.
    const std::optional<int> port = DownloadPortOf(portText);
    if (!port) {
        ShowFileTransferBox(kTextInvalidPort);
        return false;
    }
    CopyText(image.remoteHost, host);
    image.fileTransferPort = *port;
    CopyText(image.remoteFileName, remoteFile);
    CopyText(image.localFileName, localFile);
    return true;
}

bool StopServingForDownloadDialog(FileReceivingThread& receiver) {
    // Looked at first, so that an active transfer is refused at once, without a stop request or a
    // wait.
    if (receiver.FileReceivingState() == kServingConnection) {
        ShowFileTransferBox(kTextTransferActive);
        return false;
    }
    if (!receiver.RequestStopAndWait()) {
        ShowFileTransferBox(kTextDialogCannotStopServing);
        return false;
    }
    return true;
}

} // namespace ondara
