/*
 * Checks which paths a user may name for reading, writing, creating, renaming onto or making
 * folders, and which error each refusal gives. A fixture fills a temporary folder with one entry
 * of each kind, and the tests run tables of paths through the calls under test, comparing the
 * errno or returned code with the expected one. Refusals must also leave no trace, so the tests
 * then look at the disk for created, truncated or replaced files. Some tables depend on row order,
 * since an earlier row can create what a later row or check relies on.
 */
#include "platform/user_file.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A missing file gives a marker instead of a failed read, so a before-and-after comparison also
// holds on a machine that lacks the file, and shows a file that appeared.
std::string Contents(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored) ? ReadFile(path) : std::string("<missing>");
}

// Gives each test a fresh folder with a regular file, a FIFO, a socket, a subfolder and two links
// that lead out to /dev and /proc. Those links show that the verdict depends on where a path ends,
// not on where it starts.
class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(m_dir.file("plain.txt"), "plain");
        ASSERT_EQ(::mkfifo(m_dir.file("fifo").c_str(), 0600), 0);
        ASSERT_EQ(::symlink("/dev/zero", m_dir.file("zero").c_str()), 0);
        ASSERT_EQ(::symlink("/proc/sys/kernel/hostname", m_dir.file("hostname").c_str()), 0);
        std::filesystem::create_directory(m_dir.file("folder"));
        // Binding is what creates the socket's name on disk; nothing listens or connects.
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and the last byte is left out of the copy, so the path stays
        // terminated.
        std::strncpy(address.sun_path, m_dir.file("socket").c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override { ::close(m_socket); }

    TempDir m_dir;
    // TearDown runs even when an assertion stops SetUp early; close then gets -1, which fails
    // without touching another descriptor.
    int m_socket = -1;
};

TEST_F(UserFileTest, OpensOnlyRegularFilesOfRealFileSystems) {
    struct Case {
        std::string path;
        int flags;
        int error; // 0: opened
    };
    // The process id keeps the name apart from that of another run, so the check that it does not
    // exist speaks for this run alone.
    const std::string devFile = "/dev/ondara-user-file-" + std::to_string(::getpid());
    const Case cases[] = {
        {m_dir.file("plain.txt"), O_RDONLY, 0},
        {m_dir.file("plain.txt"), O_WRONLY | O_APPEND, 0},
        {m_dir.file("new.txt"), O_WRONLY | O_CREAT | O_TRUNC, 0},
        {m_dir.file("missing.txt"), O_RDONLY, ENOENT},
        {m_dir.file("fifo"), O_RDONLY, kNotRegularFile},
        {m_dir.file("fifo"), O_WRONLY | O_CREAT | O_TRUNC, kNotRegularFile},
        {m_dir.file("socket"), O_RDONLY, kNotRegularFile},
        {m_dir.file("folder"), O_RDONLY, EISDIR},
        {m_dir.file("zero"), O_RDONLY, kPseudoFileSystem},
        {"/dev/null", O_WRONLY | O_CREAT | O_TRUNC, kPseudoFileSystem},
        {m_dir.file("hostname"), O_WRONLY | O_CREAT | O_TRUNC, kPseudoFileSystem},
        {"/proc/sys/kernel/hostname", O_WRONLY | O_APPEND, kPseudoFileSystem},
        {"/proc/self/mem", O_RDWR, kPseudoFileSystem},
        {"/proc/self/status", O_RDONLY, kPseudoFileSystem},
        {"/sys/class/net/lo/mtu", O_WRONLY | O_CREAT | O_TRUNC, kPseudoFileSystem},
        {"/sys/kernel/new-file", O_WRONLY | O_CREAT, kPseudoFileSystem},
        {devFile, O_WRONLY | O_CREAT | O_TRUNC, kPseudoFileSystem},
        // Created, a name ending in a slash is a folder's, as the kernel has it.
        {m_dir.file("new/"), O_WRONLY | O_CREAT, EISDIR},
        {m_dir.file("plain.txt/"), O_WRONLY | O_CREAT | O_APPEND, EISDIR},
        {m_dir.file("plain.txt/"), O_RDONLY, ENOTDIR},
    };
    // Taken before the table runs, because several rows ask to truncate or append to these files
    // and a refusal must leave their content as it was.
    const std::string hostname = Contents("/proc/sys/kernel/hostname");
    const std::string mtu = Contents("/sys/class/net/lo/mtu");
    for (const Case& c : cases) {
        // Cleared so that a refusal that sets no errno shows up as 0 instead of passing on a value
        // left by an earlier row.
        errno = 0;
        const int fd = OpenUserFile(c.path, c.flags);
        // Read at once, since the calls below may overwrite errno.
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            // A file opened is in blocking mode again.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.path;
            ::close(fd);
        }
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(Contents("/proc/sys/kernel/hostname"), hostname);
    EXPECT_EQ(Contents("/sys/class/net/lo/mtu"), mtu);
    EXPECT_FALSE(std::filesystem::exists(devFile)); // refused before anything was created
    EXPECT_FALSE(std::filesystem::exists("/sys/kernel/new-file"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("new.txt")));
    // The FIFO was also opened with O_CREAT and O_TRUNC; it must still be a FIFO, not a regular
    // file put in its place.
    struct stat st {};
    ASSERT_EQ(::lstat(m_dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The answer OpenUserFile would give a read, without opening anything.
TEST_F(UserFileTest, ChecksAFileWithoutOpeningIt) {
    ASSERT_EQ(::symlink(m_dir.file("plain.txt").c_str(), m_dir.file("link").c_str()), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {m_dir.file("plain.txt"), 0},
        {m_dir.file("link"), 0},
        {m_dir.file("missing.txt"), ENOENT},
        {m_dir.file("fifo"), kNotRegularFile},
        {m_dir.file("socket"), kNotRegularFile},
        {m_dir.file("folder"), EISDIR},
        {m_dir.file("folder/"), EISDIR},
        {m_dir.file("plain.txt/"), ENOTDIR},
        {m_dir.file("zero"), kPseudoFileSystem},
        {"/proc/self/status", kPseudoFileSystem},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckUserFile(c.path), c.error) << c.path;
    }
}

// Truncation must still reach an accepted file: the five bytes of "plain" are gone after the open,
// with nothing written.
TEST_F(UserFileTest, TruncatesOnlyAFileThatPassed) {
    const int fd = OpenUserFile(m_dir.file("plain.txt"), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ReadFile(m_dir.file("plain.txt")), "");
}

// O_CREAT | O_EXCL as the kernel takes it: any existing last name is EEXIST, a dangling link
// included, whose target is never created.
TEST_F(UserFileTest, AnExclusiveCreationCreatesOnlyANewName) {
    ASSERT_EQ(::symlink(m_dir.file("elsewhere.txt").c_str(), m_dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.file("plain.txt").c_str(), m_dir.file("link").c_str()), 0);
    // The last name decides before its target does: "zero" gives EEXIST here, though a plain open
    // of it gives kPseudoFileSystem. A trailing slash changes the answer for "folder" from EEXIST
    // to EISDIR.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {m_dir.file("plain.txt"), EEXIST}, {m_dir.file("dangling"), EEXIST},
        {m_dir.file("link"), EEXIST},      {m_dir.file("zero"), EEXIST},
        {m_dir.file("fifo"), EEXIST},      {m_dir.file("folder"), EEXIST},
        {m_dir.file("folder/"), EISDIR},   {"/dev/ondara-exclusive-new", kPseudoFileSystem},
        {m_dir.file("new.txt"), 0},
    };
    for (const auto& c : cases) {
        errno = 0;
        const int fd = OpenUserFile(c.path, O_WRONLY | O_CREAT | O_EXCL);
        EXPECT_EQ(fd < 0 ? errno : 0, c.error) << c.path;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("elsewhere.txt")));
    EXPECT_FALSE(std::filesystem::exists("/dev/ondara-exclusive-new"));
    EXPECT_EQ(ReadFile(m_dir.file("plain.txt")), "plain");
    EXPECT_EQ(ReadFile(m_dir.file("new.txt")), "");
}

// A destination need not exist yet, so "new.txt" gives 0 where CheckUserFile gives ENOENT for a
// missing file. Its parent folder must exist, though: "missing/new.txt" gives ENOENT.
TEST_F(UserFileTest, DestinationsOfRenamedFiles) {
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {m_dir.file("plain.txt"), 0},
        {m_dir.file("new.txt"), 0},
        {m_dir.file("fifo"), kNotRegularFile},
        {m_dir.file("zero"), kPseudoFileSystem},
        {"/dev/null", kPseudoFileSystem},
        {"/dev/ondara-user-file-new", kPseudoFileSystem},
        {"/proc/sys/kernel/hostname", kPseudoFileSystem},
        {m_dir.file("missing/new.txt"), ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckUserFileDestination(c.path), c.error) << c.path;
    }
}

// As mkdir -p, but no folder is made at the end of a dangling link nor where a file stands.
TEST_F(UserFileTest, MakesTheMissingFoldersOfAPath) {
    ASSERT_EQ(::symlink(m_dir.file("folder").c_str(), m_dir.file("to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(m_dir.file("nowhere/deep").c_str(), m_dir.file("dangling").c_str()), 0);
    struct Case {
        std::string path;
        int error;
        std::string folder; // below the test's folder: the folder it gives
    };
    // The second "a/b/c" row needs the first to have made the folders, and the mode check after
    // the loop needs "a/b" from them.
    const Case cases[] = {
        {m_dir.file("a/b/c"), 0, "a/b/c"},        {m_dir.file("a/b/c"), 0, "a/b/c"}, // made already
        {m_dir.file("d/e//"), 0, "d/e"},          {m_dir.file("to-folder/new"), 0, "folder/new"},
        {m_dir.file("folder"), 0, "folder"},      {m_dir.file("plain.txt"), ENOTDIR, ""},
        {m_dir.file("plain.txt/x"), ENOTDIR, ""}, {m_dir.file("dangling"), ENOENT, ""},
        {m_dir.file("dangling/x"), ENOENT, ""},   {"", ENOENT, ""},
    };
    for (const Case& c : cases) {
        UniqueFd folder;
        EXPECT_EQ(MakeUserFolder(c.path, &folder), c.error) << c.path;
        // On failure the caller's descriptor must stay empty, and there is no folder to compare.
        if (c.error != 0) {
            EXPECT_FALSE(folder.Valid()) << c.path;
            continue;
        }
        // Equal inode numbers show that the descriptor refers to the folder at the end of the
        // path: "to-folder/new" must give the one found at "folder/new".
        struct stat given {};
        struct stat expected {};
        ASSERT_EQ(::fstat(folder.Get(), &given), 0) << c.path;
        ASSERT_EQ(::stat(m_dir.file(c.folder).c_str(), &expected), 0) << c.path;
        EXPECT_EQ(given.st_ino, expected.st_ino) << c.path;
    }
    // umask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0777 & ~022 = 0755.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(m_dir.file("a/b").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0777 & ~mask);
    // Neither "dangling" row may create the link's target or its parent.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("nowhere")));
    EXPECT_EQ(ReadFile(m_dir.file("plain.txt")), "plain");
}

} // namespace
} // namespace ondara::platform
