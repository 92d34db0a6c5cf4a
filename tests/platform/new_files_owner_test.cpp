// What a program started elevated for another user makes in that user's places is theirs, so their
// own runs may use it afterwards; what was there keeps its owner, and an ordinary run changes
// nothing.

#include "platform/atomic_file.h"
#include "platform/settings_store.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kUser = 65534;
constexpr gid_t kOtherGroup = 4321;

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

// A folder ("home") of the second user's, and the start of the program for them or for itself.
class NewFilesOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const passwd* user = ::getpwuid(kUser);
        if (::geteuid() != 0 || user == nullptr ||
            test::RunAsUser(kUser, [] { return 0; }) != std::optional<int>(0)) {
            GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
        }
        m_userGroup = user->pw_gid;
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

    // As the launcher's elevated start has it, or an ordinary start of root's.
    void Start(bool elevated) {
        m_sudo.emplace("SUDO_UID", std::nullopt);
        m_pkexec.emplace("PKEXEC_UID",
                         elevated ? std::optional<std::string>(std::to_string(kUser)) : std::nullopt);
    }

    // 0 when the second user may append to `file` and make a file beside it, as their own
    // programs' saves do; reached through a descriptor of its folder, so the test's own folders
    // above need not be open to them.
    static int UserMayWrite(const std::string& file) {
        const std::size_t slash = file.rfind('/');
        const UniqueFd folder(::open(file.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const std::string name = file.substr(slash + 1);
        return test::RunAsUser(
                   kUser,
                   [&] {
                       const UniqueFd fd(
                           ::openat(folder.Get(), name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
                       const UniqueFd beside(::openat(folder.Get(), (name + ".new").c_str(),
                                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
                       return fd.Valid() && ::write(fd.Get(), "+", 1) == 1 && beside.Valid() ? 0 : 1;
                   })
            .value_or(2);
    }
    // 0 when the second user may make a folder in `folder`.
    static int UserMayMakeIn(const std::string& folder) {
        const UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return test::RunAsUser(kUser, [&] { return ::mkdirat(fd.Get(), "theirs", 0755) == 0 ? 0 : 1; })
            .value_or(2);
    }

    TempDir m_dir;
    gid_t m_userGroup = 0;
    std::optional<ScopedEnv> m_sudo;
    std::optional<ScopedEnv> m_pkexec;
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

TEST_F(NewFilesOwnerTest, WhatAnElevatedRunMakesInTheUsersFoldersIsTheirs) {
    struct Case {
        const char* what;
        Way way;
        bool elevated;
        bool inUsersFolder;
        bool theirs;
    };
    const Case cases[] = {
        {"an export, elevated", Way::kAppend, true, true, true},
        {"a save, elevated", Way::kSave, true, true, true},
        {"folders, elevated", Way::kFolder, true, true, true},
        {"an export in root's folder, elevated", Way::kAppend, true, false, false},
        {"a save in root's folder, elevated", Way::kSave, true, false, false},
        {"folders in root's folder, elevated", Way::kFolder, true, false, false},
        {"an export, ordinary", Way::kAppend, false, true, false},
        {"a save, ordinary", Way::kSave, false, true, false},
        {"folders, ordinary", Way::kFolder, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.elevated);
        const std::string name = "made" + std::to_string(n++);
        const std::string path =
            c.way == Way::kFolder ? name + "/deeper" : name + (c.way == Way::kSave ? ".ctx" : ".csv");
        const std::string made = c.inUsersFolder ? Home(path) : RootFolder(path);

        ASSERT_EQ(Make(c.way, made), 0);

        const Owner expected = c.theirs ? TheUser() : Root();
        EXPECT_EQ(OwnerOf(made), expected);
        if (c.way == Way::kFolder) {
            EXPECT_EQ(OwnerOf(c.inUsersFolder ? Home(name) : RootFolder(name)), expected);
            if (c.theirs) {
                EXPECT_EQ(UserMayMakeIn(made), 0);
            }
        } else {
            EXPECT_EQ(ReadFile(made), c.way == Way::kSave ? "saved\n" : "row\n");
            if (c.theirs) {
                EXPECT_EQ(UserMayWrite(made), 0);
            }
        }
    }
}

// Never a file or folder that was there: an export appends to it, a save keeps its owner, group
// and mode, an existing folder stays as it is.
TEST_F(NewFilesOwnerTest, WhatWasThereKeepsItsOwner) {
    Start(true);
    WriteFile(Home("roots.csv"), "old\n");
    WriteFile(Home("theirs.ctx"), "old\n");
    ASSERT_EQ(::chown(Home("theirs.ctx").c_str(), kUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(Home("theirs.ctx").c_str(), 0640), 0);
    ASSERT_EQ(::mkdir(Home("roots").c_str(), 0700), 0);

    ASSERT_EQ(Make(Way::kAppend, Home("roots.csv")), 0);
    ASSERT_EQ(Make(Way::kSave, Home("theirs.ctx")), 0);
    ASSERT_EQ(Make(Way::kFolder, Home("roots")), 0);

    EXPECT_EQ(ReadFile(Home("roots.csv")), "old\nrow\n");
    EXPECT_EQ(OwnerOf(Home("roots.csv")), Root());
    EXPECT_EQ(ReadFile(Home("theirs.ctx")), "saved\n");
    EXPECT_EQ(OwnerOf(Home("theirs.ctx")), (Owner{kUser, kOtherGroup}));
    EXPECT_EQ(ModeOf(Home("theirs.ctx")), 0640u);
    EXPECT_EQ(OwnerOf(Home("roots")), Root());
    EXPECT_EQ(ModeOf(Home("roots")), 0700u);
}

// The user's settings: an elevated write leaves their file theirs (owner, group and mode), and makes
// a new one and its folders theirs, which their own runs then write.
TEST_F(NewFilesOwnerTest, SettingsStayTheUsers) {
    struct Case {
        const char* what;
        bool elevated;
        bool existing;
    };
    const Case cases[] = {
        {"elevated, an existing file", true, true},
        {"elevated, a new file and folders", true, false},
        {"ordinary, an existing file", false, true},
        {"ordinary, a new file and folders", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.elevated);
        const std::string config = Home("config" + std::to_string(n++));
        const ScopedEnv configHome("XDG_CONFIG_HOME", config);
        const std::unique_ptr<SettingsStore> store = SettingsStore::ForProfile("Corvane", "OndaraV2");
        if (c.existing) {
            for (const std::string& folder : {config, config + "/Corvane"}) {
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
                ASSERT_EQ(::chown(folder.c_str(), kUser, m_userGroup), 0);
            }
            WriteFile(store->userFile(), "[Settings]\nKept=1\n");
            ASSERT_EQ(::chown(store->userFile().c_str(), kUser, kOtherGroup), 0);
            ASSERT_EQ(::chmod(store->userFile().c_str(), 0640), 0);
        }

        ASSERT_TRUE(store->WriteDword("Settings", "Written", 7));
        ASSERT_TRUE(store->Remove("Settings", "Kept"));

        EXPECT_EQ(store->ReadDword("Settings", "Written"), 7u);
        EXPECT_FALSE(store->ReadDword("Settings", "Kept"));
        if (c.existing) {
            EXPECT_EQ(OwnerOf(store->userFile()), (Owner{kUser, kOtherGroup}));
            EXPECT_EQ(ModeOf(store->userFile()), 0640u);
            EXPECT_EQ(UserMayWrite(store->userFile()), 0);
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

} // namespace
} // namespace ondara::platform
