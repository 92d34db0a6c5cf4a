/*
 * Takes the place of fsync in the executable, failing it for folders while an error is set and
 * passing other calls on.
 */
#include "tests/support/failing_folder_sync.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_folderSyncError{0};
std::atomic<int> g_folderSyncsFailed{0};

} // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT skips this definition; a plain call to fsync would recurse.
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    const int error = g_folderSyncError.load();
    struct stat st {};
    if (error != 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        g_folderSyncsFailed.fetch_add(1);
        errno = error;
        return -1;
    }
    return real(fd);
}

namespace ondara::test {

FailingFolderSync::FailingFolderSync(int error) {
    // Cleared before the error is set, so failures from then on are all counted.
    g_folderSyncsFailed.store(0);
    g_folderSyncError.store(error);
}

FailingFolderSync::~FailingFolderSync() {
    g_folderSyncError.store(0);
}

int FailingFolderSync::Failed() const {
    return g_folderSyncsFailed.load();
}

} // namespace ondara::test
