/*
 * Runs EnterStartFolder as an unprivileged user over a table of passed, current and home folders,
 * and compares the folder it reports, the note it reports and the real working directory with each
 * row. Root prepares the folders first, because one must belong to that user and one must be
 * closed to them. Each call runs through test::RunAsUser, whose int result carries the three
 * verdicts back to the test process.
 */
#include "main_program/app/start_folder.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace ondara {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 65533;

// Where a run that is the user works, from each folder it may be given or stand in.
TEST(StartFolder, TheUsersFolderElseWhereItStandsElseTheHome) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the user's folders and those closed to them need root to be made";
    }
    test::TempDir dir;
    // Entering a folder needs the execute bit on its parents too; without these two lines the user
    // could reach none of the three folders.
    fs::permissions(test::ProcessTempDir(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string open = dir.file("open a=b");
    const std::string closed = dir.file("closed");
    const std::string home = dir.file("home");
    for (const std::string& folder : {open, closed, home}) {
        fs::create_directory(folder);
    }
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
    fs::permissions(closed, fs::perms::owner_all, fs::perm_options::replace);
    const std::string denied = "(Permission denied): ";
    struct Case {
        const char* what;
        std::string standsIn;
        std::optional<std::string> passed;
        std::string home;
        std::string folder;
        std::string note;
    };
    // A passed folder that fails leads to the home even when the process stands in an open one
    // (second and third rows); the current folder counts only when none is passed.
    const Case cases[] = {
        {"passed", closed, open, home, open, ""},
        {"passed, closed", open, closed, home, home,
         "the working folder '" + closed + "' cannot be entered " + denied + "working in the home folder '" +
             home + "'"},
        {"passed, relative", open, "home", home, home,
         "the working folder 'home' cannot be entered (it is not an absolute path): working in the home "
         "folder '" +
             home + "'"},
        {"none, where it stands is open", open, std::nullopt, home, open, ""},
        {"none, where it stands is closed", closed, std::nullopt, home, home,
         "the working folder '" + closed + "' cannot be entered " + denied + "working in the home folder '" +
             home + "'"},
        {"the home closed too", closed, closed, closed, "/",
         "the working folder '" + closed + "' cannot be entered " + denied + "nor can the home folder '" +
             closed + "' " + denied.substr(0, denied.size() - 2) + ": working in '/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child is made the user in the folder it stands in, which root may enter.
        const fs::path before = fs::current_path();
        fs::current_path(c.standsIn);
        const std::optional<int> result = test::RunAsUser(kUser, [&] {
            const StartFolderOutcome outcome =
                EnterStartFolder(c.passed ? c.passed->c_str() : nullptr, c.home.c_str());
            const bool there = fs::equivalent(fs::current_path(), c.folder);
            // Each check has its own bit: a result of 6 means a wrong note (2) and a wrong
            // directory (4).
            return (outcome.folder == c.folder ? 0 : 1) | (outcome.note == c.note ? 0 : 2) | (there ? 0 : 4);
        });
        fs::current_path(before);
        EXPECT_EQ(result, std::optional<int>(0));
    }
}

} // namespace
} // namespace ondara
