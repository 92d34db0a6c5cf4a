#pragma once

// A tmpfs of a few pages at a folder of the test's, in a mount namespace the calling thread makes
// for itself: that thread and whatever it starts from then on (threads, programs) see it, the
// machine never does. Filling it plays a disk that fills during a run, freeing it a disk with room
// again. Needs root.

#include <cstddef>
#include <string>

namespace ondara::test {

class SmallFileSystem final {
public:
    // `folder`: made now; the tmpfs takes `bytes` (whole pages).
    SmallFileSystem(const std::string& folder, std::size_t bytes);
    // Unmounts it; the calling thread keeps its mount namespace.
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted; else why not, for a test to skip with.
    const std::string& Refusal() const { return m_refusal; }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    // The unit the file system gives room in: a file's last page takes writes while the file
    // system is full.
    static std::size_t PageSize();

    // A file of its own takes every free page: true when nothing more fits.
    bool Fill();
    // That file is removed: its pages are free again.
    void Free();

private:
    std::string m_folder;
    std::string m_refusal;
    bool m_mounted = false;
};

} // namespace ondara::test
