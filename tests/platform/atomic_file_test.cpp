#include "platform/atomic_file.h"
#include "platform/user_file.h"

#include "tests/support/failing_folder_sync.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace ondara::platform {
namespace {

using test::FolderNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Uses lstat, so a symbolic link reports itself and not the file it points to; the link tests
// depend on this. The result includes the file type, so callers mask it with 07777 to compare
// permissions.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode;
}

// Makes writes beyond `bytes` fail with EFBIG, as a full disk would, while it lives.
class FileSizeLimit final {
public:
    // Going over the limit raises SIGXFSZ, which ends the process by default. It must be ignored
    // before the limit is lowered; only then does the write return EFBIG.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_old), 0);
        rlimit small = m_old;
        // Only the soft limit is lowered. A process without privileges may raise that one again,
        // but not a lowered hard limit.
        small.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the limit is lifted while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int);
};

// The set-id bits never go to new content.
TEST(AtomicFile, AReplacedFileKeepsItsModeAndNoTemporaryFileStays) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0755, 0755}, {04755, 0755}, {02755, 0755}, {06750, 0750}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.before);
        WriteFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        // chmod can succeed and still drop the set-group-id bit when the caller does not belong to
        // the file's group, so the starting mode is confirmed before the save.
        ASSERT_EQ(ModeOf(path) & 07777, c.before);
        const FileWriteOutcome outcome = WriteFileAtomically(path, "new content");
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(ReadFile(path), "new content");
        EXPECT_EQ(ModeOf(path) & 07777, c.after);
        EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"saved.txt"});
    }
}

TEST(AtomicFile, ANewFileGetsTheModeTheUmaskLeaves) {
    TempDir dir;
    const mode_t old = umask(027);
    const FileWriteOutcome outcome = WriteFileAtomically(dir.file("new.txt"), "x");
    // Restored before the first assertion that could leave the test. The expected mode is 0666
    // without the bits of 027, which is 0640.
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
    // The link itself has become a regular file, and the name it pointed to was not created.
    EXPECT_TRUE(S_ISREG(ModeOf(link)));
    EXPECT_EQ(ReadFile(link), "content");
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"link.txt"});
}

TEST(AtomicFile, ALinkToAFileKeepsPointingAtIt) {
    TempDir dir;
    const std::string file = dir.file("file.txt");
    const std::string link = dir.file("link.txt");
    WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // Renaming over the link would turn it into a regular file, so the save has to replace the
    // file behind it, whose mode 0600 is kept too.
    ASSERT_TRUE(WriteFileAtomically(link, "new").ok);
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file) & 07777, 0600u);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"file.txt", "link.txt"}));
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    WriteFile(path, "old content");
    FileWriteOutcome outcome;
    {
        // Only 4 of the 4096 bytes fit, so the save fails after it has begun. The block ends right
        // after the call because the limit applies to every file this process writes.
        FileSizeLimit limit(4);
        outcome = WriteFileAtomically(path, std::string(4096, 'x'));
    }
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, EFBIG);
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"saved.txt"});
}

TEST(AtomicFileWriter, CommitReplacesTheTargetWithEveryPieceAndKeepsItsMode) {
    TempDir dir;
    const std::string path = dir.file("download.bin");
    WriteFile(path, "an older and longer content");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path).ok);
    // The empty piece must succeed and add nothing.
    for (const std::string_view piece : {"first ", "", "second ", "third"}) {
        ASSERT_TRUE(writer.Write(piece).ok);
    }
    ASSERT_TRUE(writer.Sync().ok);
    // Nothing shows at the target before the commit, and the piece in progress is hidden.
    EXPECT_EQ(ReadFile(path), "an older and longer content");
    const std::vector<std::string> during = FolderNames(dir.path());
    ASSERT_EQ(during.size(), 2u);
    // Searching backwards from position 0 can match only at the front, so this tests how the
    // temporary name starts.
    EXPECT_EQ(during[0].rfind(".download.bin.", 0), 0u) << during[0];
    ASSERT_TRUE(writer.Commit().ok);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadFile(path), "first second third");
    EXPECT_EQ(ModeOf(path) & 07777, 0604u);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"download.bin"});
}

TEST(AtomicFileWriter, AnAbandonedSaveLeavesTheTargetAndNoTemporaryFile) {
    TempDir dir;
    const std::string kept = dir.file("kept.txt");
    WriteFile(kept, "old");
    {
        AtomicFileWriter explicitly;
        ASSERT_TRUE(explicitly.Open(kept).ok);
        ASSERT_TRUE(explicitly.Write("new").ok);
        explicitly.Abandon();
        EXPECT_FALSE(explicitly.IsOpen());
        EXPECT_FALSE(explicitly.Commit().ok);
        // The second way to give up a save: this writer is neither committed nor abandoned, and
        // its destructor at the end of the block must remove the temporary file.
        AtomicFileWriter dropped;
        ASSERT_TRUE(dropped.Open(dir.file("never.txt")).ok);
        ASSERT_TRUE(dropped.Write("new").ok);
    }
    EXPECT_EQ(ReadFile(kept), "old");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"kept.txt"});
}

TEST(AtomicFileWriter, AWriteFailingMidwayIsReportedAgainByCommit) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    WriteFile(path, "old content");
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path).ok);
    FileWriteOutcome failed;
    {
        FileSizeLimit limit(4096);
        // The first 4000 bytes fit below 4096; the second piece would bring the file to 8000 and
        // runs into the limit with 96 bytes to go.
        ASSERT_TRUE(writer.Write(std::string(4000, 'x')).ok);
        failed = writer.Write(std::string(4000, 'y'));
    }
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, EFBIG);
    // The temporary file is gone at once; later pieces and the commit fail with the same error.
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"saved.txt"});
    // The limit is lifted by now, so one more byte would fit: the error is the one the writer
    // remembered, not a new one.
    EXPECT_EQ(writer.Write("z").error, EFBIG);
    const FileWriteOutcome committed = writer.Commit();
    EXPECT_FALSE(committed.ok);
    EXPECT_EQ(committed.error, EFBIG);
    EXPECT_EQ(ReadFile(path), "old content");
}

TEST(AtomicFileWriter, ARefusedTargetCreatesNothing) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    // A trailing slash names a folder, so even new/, which does not exist, gives EISDIR; under a
    // missing parent ENOENT comes first. The pipe is refused because a rename would put a regular
    // file in its place.
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir.file("fifo"), kNotRegularFile},
                 {dir.file("folder"), EISDIR},
                 {dir.file("folder/"), EISDIR},
                 {dir.file("new/"), EISDIR},
                 {dir.file("fifo/"), EISDIR},
                 {dir.file("missing/new/"), ENOENT},
                 {"/proc/sys/kernel/hostname", kPseudoFileSystem}};
    for (const auto& c : cases) {
        AtomicFileWriter writer;
        const FileWriteOutcome opened = writer.Open(c.path);
        EXPECT_FALSE(opened.ok) << c.path;
        EXPECT_EQ(opened.error, c.error) << c.path;
        EXPECT_FALSE(writer.IsOpen());
    }
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"fifo", "folder"}));
}

// The rename is done when the folder's flush fails: the target holds the new content, but the
// caller hears the error, so it tells nobody the save is on the disk.
TEST(AtomicFileWriter, AFailedFlushOfTheFolderReachesTheCaller) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    WriteFile(path, "old");
    FileWriteOutcome committed;
    FileWriteOutcome whole;
    {
        test::FailingFolderSync failing(EIO);
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path).ok);
        ASSERT_TRUE(writer.Write("new").ok);
        committed = writer.Commit();
        EXPECT_FALSE(writer.IsOpen());
        whole = WriteFileAtomically(dir.file("whole.txt"), "x");
        // One failed flush for the commit and one for the single call, so both routes do flush the
        // folder.
        EXPECT_EQ(failing.Failed(), 2);
    }
    EXPECT_FALSE(committed.ok);
    EXPECT_EQ(committed.error, EIO);
    EXPECT_FALSE(whole.ok);
    EXPECT_EQ(whole.error, EIO);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"saved.txt", "whole.txt"}));
}

// A file system that cannot flush a folder at all answers EINVAL: there is nothing more to wait
// for, and the save succeeded.
TEST(AtomicFileWriter, AFolderFlushTheFileSystemCannotDoIsASuccessfulSave) {
    TempDir dir;
    const std::string path = dir.file("saved.txt");
    WriteFile(path, "old");
    test::FailingFolderSync cannot(EINVAL);
    const FileWriteOutcome outcome = WriteFileAtomically(path, "new");
    EXPECT_TRUE(outcome.ok) << outcome.error;
    // Shows that the flush was really tried and its EINVAL was passed over.
    EXPECT_EQ(cannot.Failed(), 1);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"saved.txt"});
}

// Before any content is written, the temporary file over an existing file has that file's mode
// less its set-id bits (only its owner may open it until then); a new file's has the mode the
// umask leaves.
TEST(AtomicFileWriter, TheTemporaryFileHasTheTargetsModeBeforeAnyContent) {
    const struct {
        const char* name;
        int mode; // of the existing target, or -1 for a new name
        mode_t expected;
    } cases[] = {
        {"over an owner-only file", 0600, 0600},
        {"over a file its group reads", 0640, 0640},
        {"over a file others read", 0604, 0604},
        {"over a set-user-id file", 04755, 0755},
        {"a new file", -1, 0640},
    };
    // The mask tells the two rules apart. A new file gets 0666 without 027, which is 0640, while a
    // target of 0604 keeps its read bit for others, which the mask would have removed.
    const mode_t oldMask = umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("saved.txt");
        if (c.mode >= 0) {
            WriteFile(path, "old");
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path).ok);
        std::string temp;
        for (const std::string& name : FolderNames(dir.path())) {
            if (name != "saved.txt") {
                temp = dir.file(name);
            }
        }
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(ModeOf(temp) & 07777, c.expected);
        ASSERT_TRUE(writer.Write("new").ok);
        EXPECT_EQ(ModeOf(temp) & 07777, c.expected);
        ASSERT_TRUE(writer.Commit().ok);
        EXPECT_EQ(ModeOf(path) & 07777, c.expected);
    }
    umask(oldMask);
}

// Any name a plain create accepts can be saved: the temporary name is cut to the folder's limit.
TEST(AtomicFile, ANameAsLongAsTheFolderAcceptsIsSaved) {
    std::string accented;
    // 125 characters make 250 bytes. The folder's limit counts bytes, so this name is as long as
    // the first case below.
    for (int i = 0; i < 125; ++i) {
        accented += "\xC3\xA9"; // two bytes a character
    }
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"250 bytes", std::string(250, 'n')},
        {"255 bytes, the limit", std::string(255, 'n')},
        {"250 bytes of two-byte characters", accented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.file);
        WriteFile(path, "plain create"); // the file system takes the name
        ASSERT_EQ(ReadFile(path), "plain create");
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(path).ok);
        const std::vector<std::string> during = FolderNames(dir.path());
        ASSERT_EQ(during.size(), 2u);
        // Picked by comparing names, so the order of the listing does not matter.
        const std::string& temp = during[0] == c.file ? during[1] : during[0];
        EXPECT_EQ(temp.front(), '.');
        ASSERT_TRUE(writer.Write("saved").ok);
        const FileWriteOutcome outcome = writer.Commit();
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(ReadFile(path), "saved");
        EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{c.file});
    }
}

TEST(AtomicFile, AMissingFolderReportsItsError) {
    TempDir dir;
    // The folder has to exist beforehand; a save does not create it.
    const FileWriteOutcome outcome = WriteFileAtomically(dir.file("missing/saved.txt"), "x");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, ENOENT);
}

} // namespace
} // namespace ondara::platform
