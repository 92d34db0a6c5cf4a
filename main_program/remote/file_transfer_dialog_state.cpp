/*
 * Holds the download dialog's state and leaves its decisions to the rules functions. Load fills
 * the fields, CheckHost settles whether the host is usable, and Look derives the enabled controls
 * and copies the port and file names that Start later completes and hands to the thread. The
 * running flag ties the calls together: Start sets it, DownloadEnded clears it, and in between
 * Accept and Reject refuse to close. When either succeeds, it restarts the serving that
 * StopServing ended.
 */
#include "main_program/remote/file_transfer_dialog_state.h"

#include "common/text_field.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/remote/served_folders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ondara {

// The thread takes its options from m_options, as the parameter has been moved from by then. This
// needs m_options declared before m_thread, because members are initialised in declaration order.
FileTransferDialogState::FileTransferDialogState(FileTransferDialogOptions options)
    : m_options(std::move(options)), m_thread(m_options.download) {}

FileTransferDialogState::~FileTransferDialogState() {
    EndDownload();
}

void FileTransferDialogState::EndDownload() {
    // Abort must come before Join, or Join would wait for the whole download to run its course.
    m_thread.Abort();
    m_thread.Join();
}

std::string FileTransferDialogState::ServedFilesText() const {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    return ServedFilesNote(m_options.receiver != nullptr ? m_options.receiver->OwnFolders()
                                                         : std::vector<std::string>{},
                           ContextServedFiles(*m_options.image), error ? std::string() : working.string());
}

FileTransferFields FileTransferDialogState::Load() {
    const ContextImage& image = *m_options.image;
    FileTransferFields fields;
    fields.localFile = TextString(image.localFileName);
    fields.remoteFile = TextString(image.remoteFileName);
    fields.host = TextString(image.remoteHost);
    fields.port = std::to_string(image.fileTransferPort);
    // Runs before the remembered names are merged, so with auto-complete on the saved host stands
    // first in the list and the merge skips its duplicate.
    CheckHost(fields.host, true);
    m_running = false;
    if (AutoCompleteOn() && m_options.globalHistory != nullptr) {
        for (const std::string& name : *m_options.globalHistory) {
            if (!name.empty() && name != " " &&
                std::find(m_history.begin(), m_history.end(), name) == m_history.end()) {
                m_history.push_back(name);
            }
        }
    }
    return fields;
}

bool FileTransferDialogState::StopServing() {
    return StopServingForDownloadDialog(*m_options.receiver);
}

void FileTransferDialogState::HostEdited() {
    m_hostInvalid = false;
    m_hostTyped = true;
}

void FileTransferDialogState::CheckHost(const std::string& host, bool forced) {
    if (!forced && !m_hostTyped) {
        return;
    }
    m_hostTyped = false;
    if (!host.empty()) {
        // A host that does not resolve leaves the image's host and IP version as they were, yet
        // still enters the history while auto-complete is on.
        m_hostInvalid = !CheckDownloadHost(*m_options.image, host, m_options.resolver);
        if (AutoCompleteOn()) {
            EnterHostHistory(m_history, host);
        }
    } else {
        m_hostInvalid = true;
    }
}

FileTransferLook FileTransferDialogState::Look(const FileTransferFields& fields) {
    const DownloadButtons buttons =
        EvaluateDownloadButtons(m_hostInvalid, fields.port, fields.remoteFile, fields.localFile, m_running);
    if (buttons.copyParameters) {
        m_parameters.port = DownloadPortOf(fields.port).value_or(0);
        m_parameters.remoteFile = fields.remoteFile;
        m_parameters.localFile = fields.localFile;
    }
    FileTransferLook look;
    look.startEnabled = buttons.startEnabled;
    look.stopEnabled = buttons.stopEnabled;
    look.progressEnabled = buttons.progressEnabled;
    // A port outside its range leaves only the port field to correct.
    look.inputsEnabled = !m_running && DownloadPortOf(fields.port).has_value();
    look.portEnabled = !m_running;
    look.okCancelEnabled = !m_running;
    // An empty host is invalid too, but has no text to mark.
    look.hostRed = m_hostInvalid && !fields.host.empty();
    return look;
}

// Call it while Look reports startEnabled: the port and file names come from the Look call below,
// which copies them only for a port within range. The host is checked again even if it was not
// edited, since its address may have changed.
bool FileTransferDialogState::Start(const FileTransferFields& fields, FileDownloadView* view) {
    m_running = true;
    CheckHost(fields.host, true);
    if (m_hostInvalid) {
        m_running = false;
        return false;
    }
    Look(fields); // copies the download's parameters
    const ContextImage& image = *m_options.image;
    // The forced check has just written this host and its IP version to the image, so the two
    // belong together.
    m_parameters.host = TextString(image.remoteHost);
    m_parameters.ipVersion = image.remoteHostIsIPv6;
    m_parameters.receiveBufferSize = image.receiveBufferSize;
    m_parameters.sendBufferSize = image.sendBufferSize;
    if (!m_thread.Start(m_parameters, view)) {
        m_running = false;
        return false;
    }
    return true;
}

// Only asks the thread to end. The running flag stays set until DownloadEnded, so the dialog
// cannot be closed in between.
void FileTransferDialogState::Stop() {
    m_thread.Abort();
}

void FileTransferDialogState::DownloadEnded() {
    m_running = false;
}

void FileTransferDialogState::KeepHistory() {
    if (AutoCompleteOn() && m_options.globalHistory != nullptr) {
        *m_options.globalHistory = m_history;
    }
}

bool FileTransferDialogState::Accept(const FileTransferFields& fields) {
    if (m_running) {
        return false;
    }
    // A refused port returns here with nothing saved and serving still stopped. The host is stored
    // as typed, without being resolved again.
    if (!SaveDownloadParameters(*m_options.image, fields.host, fields.port, fields.remoteFile,
                                fields.localFile)) {
        return false;
    }
    KeepHistory();
    m_options.receiver->StartOrFollowContext();
    return true;
}

bool FileTransferDialogState::Reject() {
    if (m_running) {
        return false;
    }
    KeepHistory();
    m_options.receiver->StartOrFollowContext();
    return true;
}

} // namespace ondara
