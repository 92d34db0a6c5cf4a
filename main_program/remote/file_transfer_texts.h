#pragma once

// String ids of the file-transfer boxes, and the one way both ends show them.

#include "common/prompt.h"

#include <string>
#include <vector>

namespace ondara {

enum FileTransferText : int {
    kTextTransferActive = 126,
    kTextDialogCannotStopServing = 127,
    kTextInvalidPort = 128,
    kTextConnectionClosed = 129,
    kTextConnectionError = 130,
    kTextCannotCreateDestination = 131,
    kTextRemoteUnreachable = 132,
    kTextResourceError = 133,
    kTextInternalError = 134,
    kTextRemoteConnectionClosed = 135,
    kTextInactivityTimeout = 136,
    kTextCannotSend = 137,
    kTextProtocolError = 139,
    kTextTransferAborted = 140,
    kTextRemoteFileUnknown = 141,
    kTextWriteError = 142,
    kTextTransferDone = 143,
    kTextPortInUse = 144,
    kTextServingFailed = 145,
    kTextCannotCloseWhileServing = 151,
    kTextCannotStopServing = 152,
};

// A download from this PC's own address: this program stopped its serving for the dialog.
inline constexpr char kTextThisPcServesNoFiles[] =
    "File transfer aborted: the remote is this PC. Ondara V2 does not serve files while its File downloading "
    "window is open.";

// What the download dialog says of the files this PC serves to its peers: the program's own folders
// (`ownFolders`) with the folders below them, and the files the context names (`contextFiles`, a
// relative name shown in `workingFolder`, where serving takes it from), each listed while they are
// few and short enough for the dialog, else in words; and that nothing else is served.
std::string ServedFilesNote(const std::vector<std::string>& ownFolders,
                            const std::vector<std::string>& contextFiles, const std::string& workingFolder);

// A box without owner window, with the product title.
void ShowFileTransferText(const std::string& text, PromptIcon icon = PromptIcon::Error);
void ShowFileTransferBox(int stringId, PromptIcon icon = PromptIcon::Error);

} // namespace ondara
