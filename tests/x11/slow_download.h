#pragma once

// A peer downloading a file of the main program's over its file-transfer port, a little at a time
// until it is ended: the download lasts as long as the test needs it, and its end closes the
// connection.

#include <atomic>
#include <string>
#include <thread>

namespace ondara::test {

class SlowDownload final {
public:
    SlowDownload(int port, const std::string& path);
    ~SlowDownload();
    SlowDownload(const SlowDownload&) = delete;
    SlowDownload& operator=(const SlowDownload&) = delete;

    // The program answered that it sends the file.
    bool Answered();
    void End();

private:
    void Run(int port, const std::string& path);

    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_answered{false};
    std::thread m_thread;
};

} // namespace ondara::test
