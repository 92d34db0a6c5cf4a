#include "platform/atomic_file.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace ondara::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

TEST(AtomicFile, AReplacedFileKeepsItsModeAndNoTemporaryFileStays) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    for (const mode_t mode : {0600, 0640, 0755}) {
        WriteFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const FileWriteOutcome outcome = WriteFileAtomically(path, "new content");
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(ReadFile(path), "new content");
        EXPECT_EQ(ModeOf(path) & 07777, mode);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"saved.txt"});
    }
}

TEST(AtomicFile, ANewFileGetsTheModeTheUmaskLeaves) {
    TempDir dir;
    const mode_t old = umask(027);
    const FileWriteOutcome outcome = WriteFileAtomically(dir.file("new.txt"), "x");
    umask(old);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(ModeOf(dir.file("new.txt")) & 07777, 0640u);
}

TEST(AtomicFile, ADanglingLinkIsReplacedNotFollowed) {
    TempDir dir;
    const std::string elsewhere = dir.file("elsewhere.txt");
    const std::string link = dir.file("link.txt");
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(link, "content").ok);
    EXPECT_TRUE(S_ISREG(ModeOf(link)));
    EXPECT_EQ(ReadFile(link), "content");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"link.txt"});
}

TEST(AtomicFile, ALinkToAFileKeepsPointingAtIt) {
    TempDir dir;
    const std::string file = dir.file("file.txt");
    const std::string link = dir.file("link.txt");
    WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(link, "new").ok);
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file) & 07777, 0600u);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file.txt", "link.txt"}));
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    WriteFile(path, "old content");
    // A file size limit makes the write itself fail, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileWriteOutcome outcome = WriteFileAtomically(path, std::string(4096, 'x'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"saved.txt"});
}

TEST(AtomicFile, AMissingFolderReportsItsError) {
    TempDir dir;
    const FileWriteOutcome outcome = WriteFileAtomically(dir.file("missing/saved.txt"), "x");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, ENOENT);
}

} // namespace
} // namespace ondara::platform
