#pragma once

// The download dialog without its widgets: what it shows and enables, its host check and history,
// its start and stop of a download, and the stop and restart of serving around it. The widget
// forwards every user action here and shows what comes back. GUI thread only.

#include "main_program/core/address.h"
#include "main_program/core/context_image.h"
#include "main_program/remote/file_download_thread.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/file_transfer_dialog_rules.h"

#include <atomic>
#include <string>
#include <vector>

namespace ondara {

// The four fields as the dialog holds them.
struct FileTransferFields {
    std::string port;
    std::string remoteFile;
    std::string host;
    std::string localFile;
};

// What the widget sets enabled and how it looks.
struct FileTransferLook {
    bool inputsEnabled = true; // host, remote and local file fields (the port field: `portEnabled`)
    bool portEnabled = true;   // the port field
    bool startEnabled = false;
    bool stopEnabled = false; // face 0xFCFCF8 and navy caption while enabled
    bool progressEnabled = false;
    bool okCancelEnabled = true;
    bool hostRed = false; // red text on white: the host does not resolve
};

struct FileTransferDialogOptions {
    // Required: the program's live image.
    ContextImage* image = nullptr;
    // The context's auto-complete switch: host names go into the history only while it is set;
    // none: never.
    const std::atomic<bool>* autoCompleteActive = nullptr;
    // Required: the program's file server, stopped while the dialog is open.
    FileReceivingThread* receiver = nullptr;
    // The host names the program remembers between dialogs; none: nothing is remembered.
    std::vector<std::string>* globalHistory = nullptr;
    AddressResolver resolver = SystemResolver();
    FileDownloadOptions download;
};

class FileTransferDialogState final {
public:
    explicit FileTransferDialogState(FileTransferDialogOptions options = {});
    // A download still running is stopped and waited for.
    ~FileTransferDialogState();
    // The same, for a widget that must be sure no report of the thread reaches it any more.
    void EndDownload();
    FileTransferDialogState(const FileTransferDialogState&) = delete;
    FileTransferDialogState& operator=(const FileTransferDialogState&) = delete;

    // What this PC serves to its peers once the dialog closes (ServedFilesNote): the receiver's own
    // folders and the files the image names.
    std::string ServedFilesText() const;

    // The dialog's own history list; the host field completes from it.
    std::vector<std::string>& History() { return m_history; }

    // OnInitDialog up to the serving stop: the fields from the configuration (LoadParameters with
    // its forced host check) and the program's remembered names while auto-complete is on.
    FileTransferFields Load();
    // Stops serving (boxes 126 and 127); false: the dialog closes at once, as Cancel does.
    bool StopServing();

    // The user typed in the host field: the red goes at once, the next check is due.
    void HostEdited();
    // CheckHost: forced, or when the user typed since the last check.
    void CheckHost(const std::string& host, bool forced);
    bool HostInvalid() const { return m_hostInvalid; }

    // UpdateButtons and OnPortChanged together: the look for these fields now. Copies the
    // download's parameters when the rules say so.
    FileTransferLook Look(const FileTransferFields& fields);

    // OnStart with the view the thread reports to; false when no download started (the host did
    // not resolve, or the thread could not start: box 137).
    bool Start(const FileTransferFields& fields, FileDownloadView* view);
    // OnStop: the thread ends at its next look and deletes its partial file.
    void Stop();
    // OnDownloadEnded, on the GUI thread.
    void DownloadEnded();
    bool DownloadRunning() const { return m_running; }
    const FileDownloadParameters& DownloadParameters() const { return m_parameters; }

    // OnOK: false while a download runs or when the port is refused (box 128): the dialog stays.
    // Otherwise the fields are saved, the history kept and serving starts again.
    bool Accept(const FileTransferFields& fields);
    // OnCancel: false while a download runs; otherwise the history is kept and serving starts.
    bool Reject();

private:
    void KeepHistory();
    bool AutoCompleteOn() const {
        return m_options.autoCompleteActive != nullptr && m_options.autoCompleteActive->load();
    }

    FileTransferDialogOptions m_options;
    std::vector<std::string> m_history;
    bool m_hostInvalid = true;
    bool m_hostTyped = false;
    bool m_running = false;
    FileDownloadParameters m_parameters;
    FileDownloadThread m_thread;
};

} // namespace ondara
