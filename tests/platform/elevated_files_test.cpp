// A program started elevated for another user reaches that user's files as the user would: what it
// makes there is theirs (and the folder's group in a set-group-id folder) because the kernel makes
// it so, what the user may not read or write it may not either, and nothing is handed over after
// the fact, so a process of the user's racing it wins nothing of root's.

#include "platform/atomic_file.h"
#include "platform/settings_store.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kUser = 65534;
constexpr gid_t kOtherGroup = 4321; // a group the user is no member of

struct Owner {
    uid_t uid;
    gid_t gid;
    bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& owner) {
    return out << owner.uid << ":" << owner.gid;
}

Owner OwnerOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid};
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A process of the user's that repeats `step` until it is ended, as any program the user runs may.
class UserLoop final {
public:
    explicit UserLoop(const std::function<void()>& step) {
        m_pid = ::fork();
        if (m_pid == 0) {
            const gid_t group = static_cast<gid_t>(kUser);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                ::setresuid(kUser, kUser, kUser) != 0) {
                ::_exit(1);
            }
            for (;;) {
                step();
            }
        }
    }
    ~UserLoop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    UserLoop(const UserLoop&) = delete;
    UserLoop& operator=(const UserLoop&) = delete;

private:
    pid_t m_pid = -1;
};

// A folder ("home") of the second user's, a folder of root's, and runs of the program elevated
// for the user or as root itself.
class ElevatedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const passwd* user = ::getpwuid(kUser);
        if (::geteuid() != 0 || user == nullptr ||
            test::RunAsUser(kUser, [] { return 0; }) != std::optional<int>(0)) {
            GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
        }
        m_userGroup = user->pw_gid;
        // The user reaches their home through the test's folders, as through /home.
        ASSERT_EQ(::chmod(test::ProcessTempDir().c_str(), 0711), 0);
        ASSERT_EQ(::chmod(m_dir.path().c_str(), 0711), 0);
        ASSERT_EQ(::mkdir(Home().c_str(), 0755), 0);
        ASSERT_EQ(::chown(Home().c_str(), kUser, m_userGroup), 0);
        ASSERT_EQ(::mkdir(RootFolder().c_str(), 0755), 0);
    }

    std::string Home(const std::string& name = "") const {
        return m_dir.file(name.empty() ? "home" : "home/" + name);
    }
    std::string RootFolder(const std::string& name = "") const {
        return m_dir.file(name.empty() ? "root" : "root/" + name);
    }
    Owner TheUser() const { return {kUser, m_userGroup}; }
    static Owner Root() { return {0, ::getegid()}; }

    // `body` in a run elevated for the user, or in root's own run.
    static std::optional<int> Run(bool elevated, const std::function<int()>& body) {
        const ScopedEnv pkexec("PKEXEC_UID", std::nullopt);
        const ScopedEnv sudo("SUDO_UID", std::nullopt);
        return elevated ? test::RunElevatedFor(kUser, body) : std::optional<int>(body());
    }

    // 0 when the second user may append to `file` and make a file beside it, as their own
    // programs' saves do.
    static int UserMayWrite(const std::string& file) {
        return test::RunAsUser(kUser,
                               [&] {
                                   const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
                                   const UniqueFd beside(::open((file + ".new").c_str(),
                                                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
                                   return fd.Valid() && ::write(fd.Get(), "+", 1) == 1 && beside.Valid() ? 0 : 1;
                               })
            .value_or(2);
    }
    // 0 when the second user may make a folder in `folder`.
    static int UserMayMakeIn(const std::string& folder) {
        return test::RunAsUser(kUser, [&] { return ::mkdir((folder + "/theirs").c_str(), 0755) == 0 ? 0 : 1; })
            .value_or(2);
    }

    TempDir m_dir;
    gid_t m_userGroup = 0;
};

// The ways the programs make a file a user names: an export or a trace (appended), a save, a folder.
enum class Way { kAppend, kSave, kFolder };

int Make(Way way, const std::string& path) {
    switch (way) {
    case Way::kAppend: {
        const UniqueFd fd(OpenUserFile(path, O_WRONLY | O_CREAT | O_APPEND));
        return fd.Valid() && ::write(fd.Get(), "row\n", 4) == 4 ? 0 : errno;
    }
    case Way::kSave: {
        const FileWriteOutcome outcome = WriteFileAtomically(path, "saved\n");
        return outcome.ok ? 0 : outcome.error;
    }
    case Way::kFolder:
        return MakeUserFolder(path);
    }
    return EINVAL;
}

TEST_F(ElevatedFilesTest, WhatAnElevatedRunMakesIsMadeAsItsUserWouldMakeIt) {
    // The user's set-group-id folder of a group they are no member of: what is made there takes it.
    const std::string shared = Home("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0775), 0);
    ASSERT_EQ(::chown(shared.c_str(), kUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    enum class Where { kHome, kSetGroupId, kRoots };
    struct Case {
        const char* what;
        Way way;
        bool elevated;
        Where where;
        int error;
    };
    const Case cases[] = {
        {"an export, elevated", Way::kAppend, true, Where::kHome, 0},
        {"a save, elevated", Way::kSave, true, Where::kHome, 0},
        {"folders, elevated", Way::kFolder, true, Where::kHome, 0},
        {"an export in a set-group-id folder, elevated", Way::kAppend, true, Where::kSetGroupId, 0},
        {"a save in a set-group-id folder, elevated", Way::kSave, true, Where::kSetGroupId, 0},
        {"folders in a set-group-id folder, elevated", Way::kFolder, true, Where::kSetGroupId, 0},
        {"an export in root's folder, elevated", Way::kAppend, true, Where::kRoots, EACCES},
        {"a save in root's folder, elevated", Way::kSave, true, Where::kRoots, EACCES},
        {"folders in root's folder, elevated", Way::kFolder, true, Where::kRoots, EACCES},
        {"an export, root's own run", Way::kAppend, false, Where::kHome, 0},
        {"a save, root's own run", Way::kSave, false, Where::kHome, 0},
        {"folders, root's own run", Way::kFolder, false, Where::kHome, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "made" + std::to_string(n++);
        const std::string path =
            c.way == Way::kFolder ? name + "/deeper" : name + (c.way == Way::kSave ? ".ctx" : ".csv");
        const std::string folder =
            c.where == Where::kHome ? Home() : (c.where == Where::kRoots ? RootFolder() : shared);
        const std::string made = folder + "/" + path;

        ASSERT_EQ(Run(c.elevated, [&] { return Make(c.way, made); }), std::optional<int>(c.error));

        if (c.error != 0) {
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + name));
            continue;
        }
        const Owner expected = !c.elevated                   ? Root()
                               : c.where == Where::kSetGroupId ? Owner{kUser, kOtherGroup}
                                                               : TheUser();
        EXPECT_EQ(OwnerOf(made), expected);
        if (c.way == Way::kFolder) {
            EXPECT_EQ(OwnerOf(folder + "/" + name), expected);
            EXPECT_EQ((ModeOf(made) & S_ISGID) != 0, c.where == Where::kSetGroupId);
            if (c.elevated) {
                EXPECT_EQ(UserMayMakeIn(made), 0);
            }
        } else {
            EXPECT_EQ(ReadFile(made), c.way == Way::kSave ? "saved\n" : "row\n");
            if (c.elevated) {
                EXPECT_EQ(UserMayWrite(made), 0);
            }
        }
    }
}

// What was there is reached as the user would reach it: root's file in their home is neither read
// (when only root may) nor written, a save of their file ends as the user's own save would, and an
// existing folder stays as it is.
TEST_F(ElevatedFilesTest, WhatWasThereIsReachedAsItsUserWould) {
    WriteFile(Home("roots.csv"), "old\n");
    WriteFile(Home("roots-private.txt"), "root's\n");
    ASSERT_EQ(::chmod(Home("roots-private.txt").c_str(), 0600), 0);
    WriteFile(Home("theirs-private.txt"), "theirs\n");
    ASSERT_EQ(::chown(Home("theirs-private.txt").c_str(), kUser, m_userGroup), 0);
    ASSERT_EQ(::chmod(Home("theirs-private.txt").c_str(), 0600), 0);
    for (const char* name : {"theirs.ctx", "theirs-own-save.ctx"}) {
        WriteFile(Home(name), "old\n");
        ASSERT_EQ(::chown(Home(name).c_str(), kUser, kOtherGroup), 0);
        ASSERT_EQ(::chmod(Home(name).c_str(), 0640), 0);
    }
    ASSERT_EQ(::mkdir(Home("roots").c_str(), 0700), 0);
    const auto readable = [](const std::string& path) {
        const UniqueFd fd(OpenUserFile(path, O_RDONLY));
        return fd.Valid() ? 0 : errno;
    };

    EXPECT_EQ(Run(true, [&] { return Make(Way::kAppend, Home("roots.csv")); }), std::optional<int>(EACCES));
    EXPECT_EQ(Run(true, [&] { return readable(Home("roots-private.txt")); }), std::optional<int>(EACCES));
    EXPECT_EQ(Run(true, [&] { return readable(Home("theirs-private.txt")); }), std::optional<int>(0));
    EXPECT_EQ(Run(true, [&] { return Make(Way::kSave, Home("theirs.ctx")); }), std::optional<int>(0));
    EXPECT_EQ(test::RunAsUser(kUser, [&] { return Make(Way::kSave, Home("theirs-own-save.ctx")); }),
              std::optional<int>(0));
    EXPECT_EQ(Run(true, [&] { return Make(Way::kFolder, Home("roots")); }), std::optional<int>(0));

    EXPECT_EQ(ReadFile(Home("roots.csv")), "old\n");
    EXPECT_EQ(OwnerOf(Home("roots.csv")), Root());
    EXPECT_EQ(ReadFile(Home("theirs.ctx")), "saved\n");
    EXPECT_EQ(OwnerOf(Home("theirs.ctx")), OwnerOf(Home("theirs-own-save.ctx")));
    EXPECT_EQ(ModeOf(Home("theirs.ctx")), ModeOf(Home("theirs-own-save.ctx")));
    EXPECT_EQ(OwnerOf(Home("theirs.ctx")).uid, kUser);
    EXPECT_EQ(OwnerOf(Home("roots")), Root());
    EXPECT_EQ(ModeOf(Home("roots")), 0700u);
}

// The user's settings: an elevated write leaves their file theirs with its mode, and makes a new
// one and its folders theirs, which their own runs then write.
TEST_F(ElevatedFilesTest, SettingsStayTheUsers) {
    struct Case {
        const char* what;
        bool elevated;
        bool existing;
    };
    const Case cases[] = {
        {"elevated, an existing file", true, true},
        {"elevated, a new file and folders", true, false},
        {"root's own run, an existing file", false, true},
        {"root's own run, a new file and folders", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string config = Home("config" + std::to_string(n++));
        const ScopedEnv configHome("XDG_CONFIG_HOME", config);
        const std::unique_ptr<SettingsStore> store = SettingsStore::ForProfile("Corvane", "OndaraV2");
        if (c.existing) {
            for (const std::string& folder : {config, config + "/Corvane"}) {
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
                ASSERT_EQ(::chown(folder.c_str(), kUser, m_userGroup), 0);
            }
            WriteFile(store->userFile(), "[Settings]\nKept=1\n");
            ASSERT_EQ(::chown(store->userFile().c_str(), kUser, m_userGroup), 0);
            ASSERT_EQ(::chmod(store->userFile().c_str(), 0640), 0);
        }

        ASSERT_EQ(Run(c.elevated,
                      [&] {
                          return store->WriteDword("Settings", "Written", 7) && store->Remove("Settings", "Kept")
                                     ? 0
                                     : 1;
                      }),
                  std::optional<int>(0));

        EXPECT_EQ(store->ReadDword("Settings", "Written"), 7u);
        EXPECT_FALSE(store->ReadDword("Settings", "Kept"));
        if (c.existing) {
            EXPECT_EQ(OwnerOf(store->userFile()), c.elevated ? TheUser() : Root());
            EXPECT_EQ(ModeOf(store->userFile()), 0640u);
            if (c.elevated) {
                EXPECT_EQ(UserMayWrite(store->userFile()), 0);
            }
            continue;
        }
        const Owner expected = c.elevated ? TheUser() : Root();
        EXPECT_EQ(OwnerOf(store->userFile()), expected);
        EXPECT_EQ(OwnerOf(config + "/Corvane"), expected);
        EXPECT_EQ(OwnerOf(config), expected);
        if (c.elevated) {
            EXPECT_EQ(UserMayWrite(store->userFile()), 0);
        }
    }
}

// The user keeps swapping the settings name between a plain file and a link to a file of root's
// while the elevated store writes: root's file keeps its owner and content, the user's settings are
// written, and nothing in their folder is root's.
TEST_F(ElevatedFilesTest, AUserSwappingTheSettingsFileForALinkWinsNothingOfRoots) {
    const std::string target = RootFolder("target.conf");
    WriteFile(target, "root's own\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const std::string folder = Home("Corvane");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kUser, m_userGroup), 0);
    const std::string settings = folder + "/OndaraV2.ini";
    SettingsStore store(settings, "");
    {
        const UniqueFd at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const UserLoop swapper([&] {
            (void)::symlinkat(target.c_str(), at.Get(), "link.tmp");
            (void)::renameat(at.Get(), "link.tmp", at.Get(), "OndaraV2.ini");
            const UniqueFd plain(::openat(at.Get(), "plain.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            (void)!::write(plain.Get(), "[Settings]\n", 11);
            (void)::renameat(at.Get(), "plain.tmp", at.Get(), "OndaraV2.ini");
        });
        // Each write lands in the user's file or is refused, as the name stands at that moment.
        const std::optional<int> written = Run(true, [&] {
            for (std::uint32_t i = 0; i < 3000; ++i) {
                (void)store.WriteDword("Settings", "Count", i);
            }
            return 0;
        });
        EXPECT_EQ(written, std::optional<int>(0));
    }
    EXPECT_EQ(OwnerOf(target), Root());
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(ReadFile(target), "root's own\n");
    // Once the user stops, the next write is theirs again.
    std::filesystem::remove(settings);
    EXPECT_EQ(Run(true, [&] { return store.WriteDword("Settings", "Count", 3000) ? 0 : 1; }),
              std::optional<int>(0));
    EXPECT_EQ(store.ReadDword("Settings", "Count"), 3000u);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(OwnerOf(entry.path().string()).uid, kUser) << entry.path();
        EXPECT_NE(OwnerOf(entry.path().string()).gid, 0u) << entry.path();
    }
}

// The user keeps putting a folder of root's under the name the elevated run makes a folder by:
// that folder stays root's.
TEST_F(ElevatedFilesTest, AUserSwappingInAFolderOfRootsWinsNothing) {
    ASSERT_EQ(::mkdir(Home("roots").c_str(), 0755), 0);
    WriteFile(Home("roots/kept"), "root's\n"); // so no rmdir of the user's takes it away
    struct stat roots {};
    ASSERT_EQ(::stat(Home("roots").c_str(), &roots), 0);
    {
        const UniqueFd at(::open(Home().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const UserLoop swapper([&] {
            (void)::renameat(at.Get(), "roots", at.Get(), "made");
            (void)::renameat(at.Get(), "made", at.Get(), "roots");
        });
        EXPECT_EQ(Run(true,
                      [&] {
                          for (int i = 0; i < 2000; ++i) {
                              if (MakeUserFolder(Home("made")) == 0) {
                                  (void)::rmdir(Home("made").c_str());
                              }
                          }
                          return 0;
                      }),
                  std::optional<int>(0));
    }
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(Home())) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        if (st.st_ino == roots.st_ino) {
            found = true;
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 07777, 0755u);
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace ondara::platform
