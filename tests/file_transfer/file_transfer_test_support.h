#pragma once

#include "common/prompt.h"
#include "main_program/remote/file_download_thread.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/serving_progress.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_net.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ondara::test {

// Fast waits for tests; the stop wait keeps its bound.
FileTransferTimings FastTimings();

bool IPv6LoopbackUsable();
// Waits (bounded) until a listener exists on the port: true when it does.
bool WaitListening(int port, bool ipv6);
// Records what the serving thread shows; thread-safe.
class RecordingProgress final : public ServingProgress {
public:
    bool HasWindow() override { return hasWindow.load(); }
    void ClearFields() override { Add("clear", ""); }
    void ShowOnTop() override { Add("show", ""); }
    void Hide() override { Add("hide", ""); }
    void SetField(ServingField field, const std::string& text) override;
    std::vector<std::pair<std::string, std::string>> Calls() const;
    std::vector<std::string> Values(ServingField field) const;
    int Count(const std::string& what) const;

    std::atomic<bool> hasWindow{true};

private:
    void Add(std::string what, std::string text);
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_calls;
};

// Records what the download thread asks of its dialog; thread-safe.
class RecordingView final : public FileDownloadView {
public:
    void StartProgress() override { Add("start"); }
    void SetProgress(int percent) override;
    void OnDownloadEnded() override { Add("ended"); }
    void FileDownloaded() override { Add("downloaded"); }
    std::vector<std::string> Calls() const;
    int LastProgress() const;
    bool Has(const std::string& what) const;

private:
    void Add(std::string what);
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    int m_lastProgress = -1;
};

// A blocking loopback client with bounded receives.
class RawClient final {
public:
    explicit RawClient(int port, bool ipv6 = false);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool Connected() const { return m_fd >= 0; }
    bool Send(const void* data, std::size_t size);
    bool Send(const std::string& bytes) { return Send(bytes.data(), bytes.size()); }
    // Reads exactly count bytes (false on EOF, error or 10 s of silence).
    bool ReadExact(std::string* out, std::size_t count);
    // Reads until the server closes; false when it does not within 10 s.
    bool ReadToEnd(std::string* out);
    // Closes with an RST.
    void Reset();

private:
    int m_fd = -1;
};

// A one-connection listener on 127.0.0.1 whose conduct a test scripts.
class FakeServer final {
public:
    explicit FakeServer(std::function<void(int fd)> conduct);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::function<void(int)> m_conduct;
    std::thread m_thread;
};

std::string Request(const std::string& path);
std::string Answer(std::uint8_t command, std::uint8_t result, std::uint32_t size);
std::string Pattern(std::size_t size);
ContextImage ServingImage(int port);
// The serving of a test: `timings`, and the test process's folder, which holds every test's folder,
// as the program's own folder.
FileReceivingOptions ServingOptions(FileTransferTimings timings = FastTimings());
// The serving of a test on loopback: ServingOptions, no IPv6.
FileReceivingOptions LoopbackServing();
// An instance serving on `port` that downloads remote.bin of 127.0.0.1 into local.bin of `folder`.
ContextImage DownloadingImage(int port, const std::string& folder);
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace ondara::test
