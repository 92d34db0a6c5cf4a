#include "platform/atomic_file.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ondara::platform {
namespace {

using test::FolderNames;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kOtherUser = 65534;

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The two ways the programs write a file a user names: a save that replaces it (contexts,
// scenarios, results, downloads) and a file the kernel opens (exports, received data, the trace).
enum class Way { kSave, kOpen };

// 0, or the errno of the refusal.
int WriteThrough(Way way, const std::string& path) {
    if (way == Way::kSave) {
        const FileWriteOutcome outcome = WriteFileAtomically(path, "new");
        return outcome.ok ? 0 : outcome.error;
    }
    const UniqueFd fd(OpenUserFile(path, O_WRONLY | O_CREAT | O_TRUNC));
    if (!fd.Valid()) {
        return errno;
    }
    return write(fd.Get(), "new", 3) == 3 ? 0 : errno;
}

// A shared sticky, world-writable folder ("shared", as /tmp is) beside a folder of ours ("mine")
// holding the file another user's link would aim at.
class SharedFolder {
public:
    SharedFolder() {
        EXPECT_EQ(mkdir(Shared().c_str(), 0700), 0);
        EXPECT_EQ(chmod(Shared().c_str(), 01777), 0);
        EXPECT_EQ(mkdir(Mine().c_str(), 0700), 0);
        WriteFile(Target(), "mine");
    }
    std::string Shared(const std::string& name = "") const {
        return m_dir.file(name.empty() ? "shared" : "shared/" + name);
    }
    std::string Mine(const std::string& name = "") const {
        return m_dir.file(name.empty() ? "mine" : "mine/" + name);
    }
    std::string Target() const { return Mine("target.txt"); }
    // Makes `name` in the shared folder a link to `to` that `user` made.
    void Plant(uid_t user, const std::string& name, const std::string& to) const {
        if (user == geteuid()) {
            ASSERT_EQ(symlink(to.c_str(), Shared(name).c_str()), 0);
            return;
        }
        ASSERT_TRUE(test::MakeLinkAs(user, Shared(), name, to));
        struct stat st {};
        ASSERT_EQ(lstat(Shared(name).c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, user);
    }

private:
    TempDir m_dir;
};

class SharedFolderLinks : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "a link of another user can only be made as root";
        }
        if (test::RunAsUser(kOtherUser, [] { return 0; }) != std::optional<int>(0)) {
            GTEST_SKIP() << "no second uid (" << kOtherUser << ") to switch to";
        }
    }
};

// The kernel's rule for one link, whatever fs.protected_symlinks says on this machine.
TEST_F(SharedFolderLinks, ALinkIsFollowedOnlyWhereTheKernelsRuleWouldFollowIt) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderIsTheirs;
        bool linkIsTheirs;
        bool followed;
    };
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", 01777, false, true, false},
        {"our own link there", 01777, false, false, true},
        {"a link of the folder's owner", 01777, true, true, true},
        {"a folder that is not sticky", 0777, false, true, true},
        {"a folder that is not world-writable", 01775, false, true, true},
        {"a sticky folder only its group may write", 01770, false, true, true},
    };
    for (const Case& c : cases) {
        for (const Way way : {Way::kSave, Way::kOpen}) {
            SCOPED_TRACE(std::string(c.name) + (way == Way::kSave ? ", saved" : ", opened"));
            const SharedFolder scene;
            scene.Plant(c.linkIsTheirs ? kOtherUser : geteuid(), "link", scene.Target());
            ASSERT_EQ(chmod(scene.Shared().c_str(), c.folderMode), 0);
            if (c.folderIsTheirs) {
                ASSERT_EQ(chown(scene.Shared().c_str(), kOtherUser, kOtherUser), 0);
            }

            const int error = WriteThrough(way, scene.Shared("link"));

            EXPECT_EQ(error, c.followed ? 0 : EACCES);
            EXPECT_EQ(ReadFile(scene.Target()), c.followed ? "new" : "mine");
            EXPECT_TRUE(IsLink(scene.Shared("link")));
            // No temporary file stays on either side.
            EXPECT_EQ(FolderNames(scene.Shared()), std::vector<std::string>{"link"});
            EXPECT_EQ(FolderNames(scene.Mine()), std::vector<std::string>{"target.txt"});
        }
    }
}

// Every link met while the path is resolved obeys the rule, not only the first one.
TEST_F(SharedFolderLinks, EveryLinkOnThePathIsChecked) {
    struct Case {
        const char* name;
        // Plants the links and gives the path written.
        std::function<std::string(const SharedFolder&, uid_t)> make;
        std::string touched; // in "mine": the file that changes or appears when followed
    };
    const Case cases[] = {
        {"a link in a folder component",
         [](const SharedFolder& s, uid_t owner) {
             s.Plant(owner, "folder", s.Mine());
             return s.Shared("folder/target.txt");
         },
         "target.txt"},
        {"a link reached through our own link",
         [](const SharedFolder& s, uid_t owner) {
             s.Plant(owner, "link", s.Target());
             EXPECT_EQ(symlink(s.Shared("link").c_str(), s.Mine("ours").c_str()), 0);
             return s.Mine("ours");
         },
         "target.txt"},
        {"a relative link to a link",
         [](const SharedFolder& s, uid_t owner) {
             s.Plant(owner, "first", "second");
             s.Plant(geteuid(), "second", s.Target());
             return s.Shared("first");
         },
         "target.txt"},
        {"a dangling link",
         [](const SharedFolder& s, uid_t owner) {
             s.Plant(owner, "link", s.Mine("new.txt"));
             return s.Shared("link");
         },
         "new.txt"},
    };
    for (const Case& c : cases) {
        for (const bool theirs : {true, false}) {
            for (const Way way : {Way::kSave, Way::kOpen}) {
                SCOPED_TRACE(std::string(c.name) + (theirs ? " of another user" : " of ours") +
                             (way == Way::kSave ? ", saved" : ", opened"));
                const SharedFolder scene;
                const std::string path = c.make(scene, theirs ? kOtherUser : geteuid());
                std::vector<std::string> before = FolderNames(scene.Mine());

                const int error = WriteThrough(way, path);

                const std::string touched = scene.Mine(c.touched);
                if (theirs) {
                    EXPECT_EQ(error, EACCES);
                    EXPECT_EQ(FolderNames(scene.Mine()), before);
                    if (std::filesystem::exists(touched)) {
                        EXPECT_EQ(ReadFile(touched), "mine");
                    }
                } else if (c.touched == "new.txt" && way == Way::kSave) {
                    // Our own dangling link is replaced, never followed to create a file.
                    EXPECT_EQ(error, 0);
                    EXPECT_EQ(FolderNames(scene.Mine()), before);
                    EXPECT_EQ(ReadFile(path), "new");
                } else {
                    EXPECT_EQ(error, 0);
                    EXPECT_EQ(ReadFile(touched), "new");
                }
            }
        }
    }
}

// Folders are made only where the link rule leads: never in a folder that another user's link in a
// shared folder aims at.
TEST_F(SharedFolderLinks, AFolderIsMadeOnlyWhereTheLinkRuleLeads) {
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "our own link");
        const SharedFolder scene;
        scene.Plant(theirs ? kOtherUser : geteuid(), "link", scene.Mine());

        const int error = MakeUserFolder(scene.Shared("link/new/deeper"));

        EXPECT_EQ(error, theirs ? EACCES : 0);
        EXPECT_EQ(std::filesystem::is_directory(scene.Mine("new/deeper")), !theirs);
        const std::vector<std::string> expected =
            theirs ? std::vector<std::string>{"target.txt"} : std::vector<std::string>{"new", "target.txt"};
        EXPECT_EQ(FolderNames(scene.Mine()), expected);
    }
}

// In a shared folder (sticky, writable by its group or by all) a file is written in place only
// where the kernel's protected-regular rule at its strictest and its protected-hardlinks rule would
// let it, whatever the machine's settings, and a save replaces only a file it would write (never
// another user's, whose owner the saved file would keep; a second name keeps the old content, as a
// rename leaves it). Reading is unaffected.
TEST_F(SharedFolderLinks, AFileIsWrittenOnlyWhereTheKernelsRulesWouldWriteIt) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderIsTheirs;
        bool fileIsTheirs;
        bool secondName; // the file is ours, with a second name in "mine"
        bool writtenInPlace;
        bool saved;
    };
    const Case cases[] = {
        {"another user's file in a sticky world-writable folder", 01777, false, true, false, false, false},
        {"our file with a second name there", 01777, false, false, true, false, true},
        {"our own file there", 01777, false, false, false, true, true},
        {"a file of the folder's owner", 01777, true, true, false, true, true},
        {"another user's file in a folder that is not sticky", 0777, false, true, false, true, true},
        {"another user's file in a sticky folder its group may write", 01775, false, true, false, false,
         false},
        {"another user's file in a sticky folder only its group may write", 01770, false, true, false, false,
         false},
        {"our file with a second name there", 01770, false, false, true, false, true},
        {"our own file there", 01770, false, false, false, true, true},
        {"a file of the owner of a sticky folder its group may write", 01770, true, true, false, true, true},
        {"another user's file in a sticky folder only its owner may write", 01755, false, true, false, true,
         true},
        {"our file with a second name in a folder that is not shared", 0777, false, false, true, true, true},
    };
    // Exports and the trace append, received data truncates, the remote commands' check creates;
    // 0 stands for a save.
    const int ways[] = {O_WRONLY | O_CREAT | O_APPEND, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT,
                        O_RDWR, 0};
    for (const Case& c : cases) {
        for (const int flags : ways) {
            SCOPED_TRACE(std::string(c.name) + (flags == 0 ? ", saved" : ", flags " + std::to_string(flags)));
            const SharedFolder scene;
            const std::string file = scene.Shared("file");
            if (c.secondName) {
                ASSERT_EQ(link(scene.Target().c_str(), file.c_str()), 0);
            } else {
                WriteFile(file, "mine");
                ASSERT_EQ(chmod(file.c_str(), 0666), 0);
            }
            const uid_t owner = c.fileIsTheirs ? kOtherUser : geteuid();
            ASSERT_EQ(chown(file.c_str(), owner, owner), 0);
            if (c.folderIsTheirs) {
                ASSERT_EQ(chown(scene.Shared().c_str(), kOtherUser, kOtherUser), 0);
            }
            ASSERT_EQ(chmod(scene.Shared().c_str(), c.folderMode), 0);

            const UniqueFd reader(OpenUserFile(file, O_RDONLY));
            EXPECT_TRUE(reader.Valid()) << errno;
            const bool written = flags == 0 ? c.saved : c.writtenInPlace;
            int error = 0;
            if (flags == 0) {
                const FileWriteOutcome outcome = WriteFileAtomically(file, "new");
                error = outcome.ok ? 0 : outcome.error;
                EXPECT_EQ(ReadFile(file), written ? "new" : "mine");
                EXPECT_EQ(ReadFile(scene.Target()), "mine");
            } else {
                errno = 0;
                const UniqueFd writer(OpenUserFile(file, flags));
                error = writer.Valid() ? 0 : errno;
                EXPECT_EQ(writer.Valid() && write(writer.Get(), "new", 3) == 3, written);
                EXPECT_EQ(ReadFile(file) != "mine", written);
            }

            EXPECT_EQ(error, written ? 0 : EACCES);
            struct stat st {};
            ASSERT_EQ(lstat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, owner);
            EXPECT_EQ(FolderNames(scene.Shared()), std::vector<std::string>{"file"});
        }
    }
}

// O_CREAT | O_EXCL never follows a link of the last name, even one the link rule would follow:
// a dangling link gets EEXIST, as from the kernel, and its target is not created.
TEST_F(SharedFolderLinks, AnExclusiveCreationThroughALinkIsRefused) {
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's link" : "our own link");
        const SharedFolder scene;
        scene.Plant(theirs ? kOtherUser : geteuid(), "link", scene.Mine("new.txt"));
        errno = 0;
        EXPECT_FALSE(UniqueFd(OpenUserFile(scene.Shared("link"), O_WRONLY | O_CREAT | O_EXCL)).Valid());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(FolderNames(scene.Mine()), std::vector<std::string>{"target.txt"});
    }
}

using AnotherUsersSaves = SharedFolderLinks;

// Names in the folder `folder` when it may be read; none otherwise.
std::vector<std::string> NamesIn(const char* folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// What a save through an AtomicFileWriter saw: its errno (0 when saved) and the temporary file's
// status once its first piece was written (st_nlink 0 when it could not be seen).
struct SaveSeen {
    int error = -1;
    struct stat during {};
};

// Saves "new" as `name` in `folder`, as `user`: in a child switched to them, working from inside
// the folder, so the folders above need not be open to them.
SaveSeen SaveAs(uid_t user, const std::string& folder, const std::string& name) {
    auto* seen = static_cast<SaveSeen*>(
        mmap(nullptr, sizeof(SaveSeen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (seen == MAP_FAILED) {
        return {};
    }
    *seen = SaveSeen{};
    const UniqueFd at(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::optional<int> ran = test::RunAsUser(user, [&] {
        if (fchdir(at.Get()) != 0) {
            return 1;
        }
        AtomicFileWriter writer;
        FileWriteOutcome outcome = writer.Open(name);
        if (outcome.ok) {
            outcome = writer.Write("new");
        }
        for (const std::string& other : NamesIn(".")) {
            if (outcome.ok && other != name) {
                lstat(other.c_str(), &seen->during);
            }
        }
        if (outcome.ok) {
            outcome = writer.Commit();
        }
        seen->error = outcome.ok ? 0 : outcome.error;
        return 0;
    });
    SaveSeen result = *seen;
    munmap(seen, sizeof(SaveSeen));
    if (ran != std::optional<int>(0)) {
        result.error = -1;
    }
    return result;
}

// A save gives the new file the owner, group and mode of the file it replaces, where the saver may
// set them, and the temporary file has them before its content is written. The set-id bits never
// go to new content: root keeps them when it sets a mode, and an owner may set them on their file.
TEST_F(AnotherUsersSaves, ASavedFileKeepsTheOwnerGroupAndModeOfTheFileItReplaced) {
    struct Case {
        const char* name;
        uid_t saver;
        uid_t owner;
        gid_t group;
        mode_t mode;
        gid_t groupAfter;
        mode_t modeAfter;
    };
    const Case cases[] = {
        {"root saving another user's file", 0, kOtherUser, kOtherUser, 0640, kOtherUser, 0640},
        {"root saving another user's file of root's group", 0, kOtherUser, 0, 0660, 0, 0660},
        {"root saving its own owner-only file", 0, 0, 0, 0600, 0, 0600},
        {"a user saving their own file", kOtherUser, kOtherUser, kOtherUser, 0640, kOtherUser, 0640},
        // The user is no member of root's group: the group's permissions are not given to theirs.
        {"a user saving their file of a group they are not in", kOtherUser, kOtherUser, 0, 0664, kOtherUser,
         0604},
        {"root saving another user's set-user-id file", 0, kOtherUser, kOtherUser, 04755, kOtherUser, 0755},
        {"root saving another user's set-group-id file", 0, kOtherUser, kOtherUser, 02755, kOtherUser, 0755},
        {"a user saving their own set-user-id file", kOtherUser, kOtherUser, kOtherUser, 04755, kOtherUser,
         0755},
        {"a user saving their own set-group-id file", kOtherUser, kOtherUser, kOtherUser, 02755, kOtherUser,
         0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("folder");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), c.saver, c.saver), 0);
        const std::string file = folder + "/saved.txt";
        WriteFile(file, "old");
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);

        const SaveSeen seen = SaveAs(c.saver, folder, "saved.txt");

        ASSERT_EQ(seen.error, 0);
        EXPECT_EQ(ReadFile(file), "new");
        struct stat after {};
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.groupAfter);
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
        ASSERT_EQ(seen.during.st_nlink, 1u) << "the temporary file was not seen";
        EXPECT_EQ(seen.during.st_uid, c.owner);
        EXPECT_EQ(seen.during.st_gid, c.groupAfter);
        EXPECT_EQ(seen.during.st_mode & 07777, c.modeAfter);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"saved.txt"});
    }
}

// A folder that may be written and searched but not read (0300) can be saved into; it cannot be
// opened to be flushed, which is left as on a file system that cannot flush a folder.
TEST_F(AnotherUsersSaves, AFolderThatMayNotBeReadIsSavedInto) {
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over a file" : "a new file");
        TempDir dir;
        const std::string folder = dir.file("folder");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        if (replacing) {
            WriteFile(folder + "/saved.txt", "old");
            ASSERT_EQ(chown((folder + "/saved.txt").c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0300), 0);

        EXPECT_EQ(SaveAs(kOtherUser, folder, "saved.txt").error, 0);

        EXPECT_EQ(ReadFile(folder + "/saved.txt"), "new");
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"saved.txt"});
    }
}

} // namespace
} // namespace ondara::platform
