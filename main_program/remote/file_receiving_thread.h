#pragma once

// Serving files to other instances: one long-lived thread listening on the file-transfer port
// (IPv4, and IPv6 where the system has it), one connection at a time.

#include "main_program/core/context_state.h"
#include "main_program/core/settings.h"
#include "main_program/remote/file_serving_services.h"
#include "main_program/remote/file_transfer_messages.h"
#include "main_program/remote/served_folders.h"
#include "main_program/remote/serving_progress.h"
#include "platform/network_rights.h"
#include "platform/wait_delay.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ondara {

// FileReceivingState values.
enum FileServingState : int {
    kServingStopped = 0,
    kServingStarting = 1,
    kServingListening = 2,
    kServingConnection = 3,
};

struct FileReceivingOptions {
    // Folders served, with the folders below them, whatever the context names (the program's own
    // folders).
    std::vector<std::string> ownFolders;
    FileTransferTimings timings;
    std::function<bool()> ipv6Available; // empty: IsIPv6Available()
};

// The program owns one and hands it to whoever starts, stops or watches serving.
class FileReceivingThread final : public FileServingServices {
public:
    // Port, socket buffer sizes and the served files it names are copied from the state's live
    // image at every start (on the caller's thread); every start writes its IPv6 answer into the
    // state's ipv6Available. `settings` tell whether a port in use is shown; `window` tells whether
    // a stop may act yet.
    // The port is bound through `rights`, which must outlive the thread.
    FileReceivingThread(ContextState& state, const MainSettings& settings, ServingWindow& window,
                        platform::NetworkRights& rights, FileReceivingOptions options = {});
    // Ends the thread even in the middle of a connection.
    ~FileReceivingThread() override;
    FileReceivingThread(const FileReceivingThread&) = delete;
    FileReceivingThread& operator=(const FileReceivingThread&) = delete;

    // From state 0 only: clears the stop request and starts the thread.
    void Start();
    // After a context load: starts serving when stopped; while serving runs, it moves to the
    // loaded port (and buffer sizes) as soon as no connection is served. The served files
    // follow the context either way.
    void StartOrFollowContext();
    // Takes the files the image names now (the GUI thread calls it as the context changes).
    void RefreshContextFiles();
    void SetOwnFolders(std::vector<std::string> folders);
    // The program's own folders, served with the folders below them whatever the context names.
    std::vector<std::string> OwnFolders() const;
    // What is served now: the own folders and the files the context names.
    ServedFiles Served() const;
    // The port the running thread listens on (or is about to); 0 while stopped.
    std::uint16_t ServingPort() const { return m_servingPort.load(); }
    // True when serving is stopped or about to stop; false while a connection is served.
    bool Stop(bool quiet);
    // Sets the stop request and waits, within the stop bound, for the thread to end; true once
    // it has. The download dialog stops serving this way, on its own terms.
    bool RequestStopAndWait();

    int FileReceivingState() const override { return m_state.load(); }
    // The readiness check's stop: Stop.
    bool StopFileReceivingThread(bool quiet) override { return Stop(quiet); }
    bool FileReceivingStopRequest() const { return m_stopRequest.load(); }
    void ClearFileReceivingStopRequest() { m_stopRequest.store(false); }

    // The progress window; nullptr while it does not exist. Once this returns, the thread no
    // longer uses the previous window.
    void SetProgress(ServingProgress* progress);
    // Command-line start: a port already in use is only traced.
    void SetQuietStartup(bool quiet) { m_quietStartup.store(quiet); }
    // From BeginStartUp to EndStartUp a set-up that fails is not said: the start-up tries the
    // default context's port and then its start context's, and the window it concerns is not up
    // yet. EndStartUp (GUI thread) first waits, within the stop bound, for the thread to know
    // whether its listeners are open, then says the failure serving stopped on, if any, once;
    // later ones are said as they come.
    void BeginStartUp();
    void EndStartUp();

private:
    struct Snapshot {
        std::uint16_t port = 0;
        int receiveBufferSize = 0;
        int sendBufferSize = 0;
        bool portInUseBox = true;
    };
    class Session;

    Snapshot TakeSnapshot() const;
    void Run(Snapshot snapshot);
    // A new snapshot asked for by StartOrFollowContext, taken by the thread.
    bool TakeRetarget(Snapshot& snapshot);
    bool TakeRetargetLocked(Snapshot& snapshot);
    // The listeners asked for are open, or the thread ends: the set-up's outcome is known.
    void SettleSetUpLocked();
    bool GuiReady() const;
    void WithProgress(const std::function<void(ServingProgress&)>& action);
    bool ProgressExists();

    ContextState& m_context;
    const MainSettings& m_settings;
    ServingWindow& m_window;
    platform::NetworkRights& m_rights;
    FileReceivingOptions m_options;
    std::atomic<int> m_state{kServingStopped};
    std::atomic<bool> m_stopRequest{false};
    std::atomic<bool> m_quietStartup{false};
    platform::AbortEvent m_stopEvent;     // wakes the listening wait
    platform::AbortEvent m_shutdownEvent; // ends every wait, also while serving
    std::mutex m_progressLock;
    ServingProgress* m_progress = nullptr;
    mutable std::mutex m_servedLock;
    std::vector<std::string> m_ownFolders;
    std::vector<std::string> m_contextFiles;
    // Guards the hand-over of a retarget, the thread's last state change and the start-up's
    // failure held back.
    std::mutex m_retargetLock;
    std::optional<Snapshot> m_retarget;
    bool m_startUp = false;
    int m_heldFailureBox = 0;    // the string of the failure serving stopped on during the start-up
    bool m_setUpPending = false; // a start or retarget whose listeners are not open yet
    std::condition_variable m_setUpSettled;
    std::atomic<std::uint16_t> m_servingPort{0};
    std::mutex m_threadLock;
    std::thread m_thread;
};

} // namespace ondara
