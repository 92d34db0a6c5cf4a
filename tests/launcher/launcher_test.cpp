#include "launcher/launcher_rules.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ondara {
namespace {

using namespace std::chrono_literals;

TEST(LauncherRules, OnlyTheExactSwitchIsPassedOn) {
    struct Case {
        std::vector<std::string> arguments;
        bool fromAutomation;
    };
    const Case cases[] = {
        {{"-FROMAUTOMATION"}, true},
        {{"-fromautomation"}, false},
        {{"-FROMAUTOMATION", "x"}, false},
        {{"-FROMAUTOMATION "}, false},
        {{}, false},
        {{"-FROMAUTOMATIONx"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFromAutomation(c.arguments), c.fromAutomation) << c.arguments.size();
    }
}

TEST(LauncherRules, StartsTheMainProgramBesideItselfWithTheUsersEnvironment) {
    EXPECT_EQ(MainProgramBeside("/opt/ondara/ElevateOndaraV2"), "/opt/ondara/OndaraV2");
    EXPECT_EQ(MainProgramBeside("/ElevateOndaraV2"), "/OndaraV2");
    const std::vector<std::string> environment = {"PATH=/usr/bin",
                                                  "DISPLAY=:1",
                                                  "HOME=/home/u",
                                                  "LD_PRELOAD=x.so",
                                                  "XDG_CONFIG_HOME=/home/u/.config",
                                                  "XAUTHORITY=/home/u/.Xauth"};
    EXPECT_EQ(PkexecCommand("/opt/ondara/OndaraV2", true, environment),
              (std::vector<std::string>{"pkexec", "/usr/bin/env", "DISPLAY=:1", "HOME=/home/u",
                                        "XDG_CONFIG_HOME=/home/u/.config", "XAUTHORITY=/home/u/.Xauth",
                                        "/opt/ondara/OndaraV2", "-FROMAUTOMATION"}));
    EXPECT_EQ(PkexecCommand("/o/OndaraV2", false, {}),
              (std::vector<std::string>{"pkexec", "/usr/bin/env", "/o/OndaraV2"}));
}

// Runs a copy of the launcher, alone in a folder, with a stub pkexec first in PATH.
class LauncherRun : public testing::Test {
protected:
    void SetUp() override {
        launcher = dir.file("ElevateOndaraV2");
        std::filesystem::copy_file(ONDARA_LAUNCHER_PATH, launcher);
        std::filesystem::create_directory(dir.file("bin"));
        const std::string stub = dir.file("bin/pkexec");
        test::WriteFile(stub,
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$STUB_OUT.tmp\"\n"
                        "mv \"$STUB_OUT.tmp\" \"$STUB_OUT\"\n");
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    }

    int Run(std::vector<std::string> arguments, const std::string& path) {
        test::ScopedEnv pathEnv("PATH", path);
        test::ScopedEnv out("STUB_OUT", dir.file("args"));
        test::ScopedEnv display("DISPLAY", ":7");
        arguments.insert(arguments.begin(), launcher);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            return -1;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> StubArguments() {
        std::vector<std::string> lines;
        std::istringstream text(test::ReadFile(dir.file("args")));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    test::TempDir dir;
    std::string launcher;
};

TEST_F(LauncherRun, PassesTheSwitchOnlyWhenGivenExactly) {
    struct Case {
        std::vector<std::string> arguments;
        bool passed;
    };
    const Case cases[] = {{{"-FROMAUTOMATION"}, true}, {{"-fromautomation"}, false}, {{}, false}};
    for (const Case& c : cases) {
        std::filesystem::remove(dir.file("args"));
        ASSERT_EQ(Run(c.arguments, dir.file("bin") + ":/usr/bin:/bin"), 0);
        const std::vector<std::string> got = StubArguments();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[0], "/usr/bin/env");
        EXPECT_NE(std::find(got.begin(), got.end(), "DISPLAY=:7"), got.end());
        const std::string last = got.back();
        EXPECT_EQ(last == "-FROMAUTOMATION", c.passed);
        EXPECT_EQ(got[got.size() - (c.passed ? 2 : 1)], dir.file("OndaraV2"));
    }
}

TEST_F(LauncherRun, ExitsWithZeroWithoutPkexec) {
    EXPECT_EQ(Run({"-FROMAUTOMATION"}, dir.file("nothing-here")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("args")));
}

} // namespace
} // namespace ondara
