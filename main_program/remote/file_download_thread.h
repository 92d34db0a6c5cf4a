#pragma once

// Downloading one file from another instance: the thread the download dialog starts. The data are
// saved through platform/atomic_file.h as they arrive, and replace the destination only when the
// download succeeded.

#include "main_program/core/address.h"
#include "main_program/remote/file_transfer_messages.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ondara {

// DownloadLocalFile, DownloadRemoteFile, DownloadPort, with the host and socket settings.
struct FileDownloadParameters {
    std::string localFile;
    std::string remoteFile;
    int port = kDefaultFileTransferPort;
    std::string host;           // FileTransferHost
    std::int32_t ipVersion = 0; // FileTransferIPVersion: 1 IPv6, 0 IPv4
    int receiveBufferSize = 65535;
    int sendBufferSize = 65535;
};

// The download dialog as the thread sees it. Its implementation queues every call to the GUI
// thread; the thread never waits on the dialog.
class FileDownloadView {
public:
    virtual ~FileDownloadView() = default;
    virtual void ShowWaitCursor(bool /*show*/) {}
    // Enabled: face 0xFCFCF8 and navy caption; disabled: the system button face.
    virtual void EnableStop(bool /*enable*/) {}
    // Progress bar enabled, range 0..100, position 0.
    virtual void StartProgress() {}
    virtual void SetProgress(int /*percent*/) {}
    // Bar to 0, idle look, OK and Cancel enabled.
    virtual void OnDownloadEnded() {}
    // After a success: the dialog closes as with OK.
    virtual void FileDownloaded() {}
};

struct FileDownloadOptions {
    FileTransferTimings timings;
    AddressResolver resolver = SystemResolver();
};

class FileDownloadThread final {
public:
    explicit FileDownloadThread(FileDownloadOptions options = {});
    // Aborts a download still running and waits for its end.
    ~FileDownloadThread();
    FileDownloadThread(const FileDownloadThread&) = delete;
    FileDownloadThread& operator=(const FileDownloadThread&) = delete;

    // Clears DownloadAbort and starts the thread. When it cannot be started: "Can't send the
    // file.", OnDownloadEnded and false. The view must outlive the download.
    bool Start(const FileDownloadParameters& parameters, FileDownloadView* view);
    // Stop: the thread ends at its next look, deletes its partial file and shows nothing.
    void Abort();
    // Waits for the end of the last download.
    void Join();

    bool Running() const { return m_running.load(); }
    bool DownloadAbort() const { return m_abort.load(); }
    bool DownloadSucceeded() const { return m_succeeded.load(); }

private:
    class Transfer;

    FileDownloadOptions m_options;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_succeeded{false};
    platform::AbortEvent m_abortEvent;
    std::mutex m_threadLock;
    std::thread m_thread;
};

} // namespace ondara
