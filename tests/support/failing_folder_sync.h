#pragma once

// Makes the flush of a folder fail. A test executable that lists failing_folder_sync.cpp among its
// sources defines fsync itself: the program's libraries are linked into it statically, so their
// calls come here, and any other descriptor goes on to the C library's fsync.

namespace ondara::test {

// While it lives, fsync of a folder fails with `error`; other descriptors are flushed as always.
class FailingFolderSync final {
public:
    explicit FailingFolderSync(int error);
    ~FailingFolderSync();
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
    // How many folder flushes failed so far.
    int Failed() const;
};

} // namespace ondara::test
