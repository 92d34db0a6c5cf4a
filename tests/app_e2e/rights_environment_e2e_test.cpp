// A run of the program that holds rights (file capabilities, or root started for a user) loads no
// Qt plugin from a folder its environment names, which another local user could fill; the same run
// without the rights does, so the plugin would load.

#include "tests/app_e2e/main_program_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <linux/capability.h>
#include <string>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// A folder below `parent` that `user` may enter, owned by them when `theirs`.
std::string MakeFolder(const std::string& parent, const std::string& name, bool theirs) {
    const std::string folder = parent + "/" + name;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    if (theirs) {
        [[maybe_unused]] const int rc = ::chown(folder.c_str(), kOtherUser, kOtherUser);
    }
    return folder;
}

TEST(RightsEnvironmentE2e, ARunHoldingRightsLoadsNoPluginFromAFolderItsEnvironmentNames) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "granting capabilities and playing another local user need root";
    }
    test::ProgramsForUsers copies;
    const std::string plain = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "plain");
    const std::string granted = copies.Copy(ONDARA_MAIN_PROGRAM_PATH, "granted", true);
    if (plain.empty() || granted.empty() || !copies.CheckRunnableBy(kOtherUser, granted).empty()) {
        GTEST_SKIP() << copies.Why();
    }
    const test::TempDir dir;
    for (const std::string& folder : {test::ProcessTempDir(), dir.path()}) {
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    const test::FreePortsContext context = test::WriteFreePortsContext();
    ASSERT_FALSE(context.path.empty());

    struct Run {
        const char* what;
        const std::string& program;
        bool elevated; // root started for the user, else the user's own run
        bool loads;
    };
    const Run runs[] = {
        {"the user's run of a copy without capabilities", plain, false, true},
        {"the user's run of the copy with capabilities", granted, false, false},
        {"a run started elevated for the user", plain, true, false},
    };
    // Qt looks for generic plugins in generic/ of each of its library folders, QT_PLUGIN_PATH's
    // among them, and for the platform and its theme also in QT_QPA_PLATFORM_PLUGIN_PATH itself
    // (after its own folders: a name they do not hold, as the offscreen platform's theme, loads
    // from there).
    struct Folder {
        const char* variable;
        const char* plugin;
        const char* below;
    };
    const Folder folders[] = {
        {"QT_PLUGIN_PATH", ONDARA_PROBE_GENERIC_PLUGIN_PATH, "generic"},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", ONDARA_PROBE_THEME_PLUGIN_PATH, ""},
    };
    int n = 0;
    for (const Folder& folder : folders) {
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(folder.variable) + ", " + run.what);
            const std::string named = MakeFolder(dir.path(), "plugins" + std::to_string(n++), true);
            const std::string holder = *folder.below != '\0' ? MakeFolder(named, folder.below, true) : named;
            const std::string plugin = holder + "/" + fs::path(folder.plugin).filename().string();
            fs::copy_file(folder.plugin, plugin);
            const int rpcPort = test::FreePort();
            ASSERT_GT(rpcPort, 0);
            // The user's home and runtime folder; PKEXEC_UID names the user, which counts only for
            // a process whose real uid is root.
            const test::ElevatedStartFor places(kOtherUser, rpcPort, 0);
            const test::ScopedEnv generic("QT_QPA_GENERIC_PLUGINS", "ondaraprobe");
            const test::ScopedEnv pluginFolder(folder.variable, named);

            test::MainProgramProcess p({"-CONTEXT:" + context.path}, run.program,
                                       run.elevated ? std::nullopt : std::optional<uid_t>(kOtherUser));
            ASSERT_GT(p.Pid(), 0);
            // The RPC port opens after Qt's start, which loads the platform's theme and the generic plugins.
            ASSERT_TRUE(test::Eventually(
                [&] {
                    return test::RunAsUser(
                               kOtherUser,
                               [&] {
                                   return test::VersionSeenBy(rpcPort) == test::kMainProgramVersion ? 0 : 1;
                               }) == std::optional<int>(0) ||
                           !p.Running();
                },
                60s));
            ASSERT_TRUE(p.Running());
            const std::optional<test::ThreadIdentity> identity =
                test::ReadThreadIdentity("/proc/" + std::to_string(p.Pid()) + "/status");
            ASSERT_TRUE(identity.has_value());
            EXPECT_EQ(test::HasCapability(identity->capEff, CAP_NET_RAW), !run.loads);
            EXPECT_EQ(fs::exists(plugin + ".loaded"), run.loads);
            // Under ASan the run with capabilities ends on the sanitizers' defaults: their runtime
            // reads its options from /proc/self/environ, which is root's once a run gained them.
            ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
            EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
        }
    }
}

} // namespace
} // namespace ondara
