#include "launcher/launcher_rules.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sstream>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondara {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Starts `argv` with `environment`, stderr into `errors` (when given); its exit status, -1 when it
// did not start or end normally.
int RunToEnd(std::vector<std::string> argv, std::vector<std::string> environment,
             const std::string& errors = "") {
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : environment) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

TEST(LauncherRules, TheProgramBesideItselfAndTheEnvironmentItKeeps) {
    EXPECT_EQ(MainProgramBeside("/opt/ondara/ElevateOndaraV2"), "/opt/ondara/OndaraV2");
    EXPECT_EQ(MainProgramBeside("/ElevateOndaraV2"), "/OndaraV2");
    EXPECT_EQ(ProgramFolderOf("/ElevateOndaraV2"), "/");
    EXPECT_EQ(ProgramFolderOf("/a=b c/ElevateOndaraV2"), "/a=b c");
    EXPECT_EQ(KeptEnvironment({"PATH=/home/u/bin:/usr/bin", "DISPLAY=:1", "HOME=/home/u", "LD_PRELOAD=x.so",
                               "PWD=/elsewhere", "XDG_CONFIG_HOME=/home/u/.config",
                               "XAUTHORITY=/home/u/.Xauth", "PATHX=1"}),
              (std::vector<std::string>{"PATH=/home/u/bin:/usr/bin", "DISPLAY=:1", "HOME=/home/u",
                                        "XDG_CONFIG_HOME=/home/u/.config", "XAUTHORITY=/home/u/.Xauth"}));
}

// The command without pkexec, run by the real env: whatever the names of the program's folder and
// of the caller's, the main program beside the launcher runs in its folder with exactly the
// caller's values and arguments.
TEST(LauncherCommand, RunsTheProgramBesideItWhateverTheFolderNames) {
    const char* const names[] = {"a=b",    "a b",  "=",           "-C",        "--",        "-i",
                                 "PATH=x", "x\ny", "a=b c/d=e f", "' \"$(x)`", "OndaraV2=", "-u x"};
    // The shell takes a PWD that does not name its folder for its own: the one it was given is read
    // from /proc.
    const std::string script =
        "#!/bin/sh\n{ pwd -P; sed -z -n '/^PWD=/p' /proc/$$/environ | tr '\\0' '\\n'; printf "
        "'%s\\n' \"PATH=$PATH\" \"HOME=$HOME\" \"$#\" \"$@\"; } > \"$LAUNCHER_TEST_OUT\"\n";
    for (const char* name : names) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        const std::string folder = dir.file(name);
        const std::string caller = dir.file(std::string("caller ") + name);
        fs::create_directories(folder);
        fs::create_directories(caller);
        test::WriteFile(folder + "/OndaraV2", script);
        fs::permissions(folder + "/OndaraV2", fs::perms::owner_all);
        const std::string out = dir.file("out");
        for (const bool fromAutomation : {false, true}) {
            fs::remove(out);
            std::vector<std::string> command =
                PkexecCommand(folder, fromAutomation,
                              {"PATH=/usr/bin:/bin", "HOME=" + caller, "PWD=/not/this/one"}, caller);
            ASSERT_EQ(command[0], "pkexec");
            command.erase(command.begin());
            ASSERT_EQ(RunToEnd(command, {"LAUNCHER_TEST_OUT=" + out, "PATH=/nowhere"}), 0);
            std::vector<std::string> expected = {fs::canonical(folder).string(), "PWD=" + caller,
                                                 "PATH=/usr/bin:/bin", "HOME=" + caller,
                                                 fromAutomation ? "1" : "0"};
            if (fromAutomation) {
                expected.push_back("-FROMAUTOMATION");
            }
            // A name with a line break spans two lines.
            EXPECT_EQ(Lines(test::ReadFile(out)), Lines([&] {
                          std::string text;
                          for (const std::string& line : expected) {
                              text += line + "\n";
                          }
                          return text;
                      }()));
        }
    }
}

// A copy of the launcher, alone in a folder with a stand-in main program, with a pkexec that only
// writes down its arguments.
class LauncherRun : public testing::Test {
protected:
    void SetUp() override {
        launcher = dir.file("ElevateOndaraV2");
        fs::copy_file(ONDARA_LAUNCHER_PATH, launcher);
        test::WriteFile(dir.file("OndaraV2"), "#!/bin/sh\n");
        fs::permissions(dir.file("OndaraV2"), fs::perms::owner_all);
        fs::create_directory(dir.file("bin"));
        const std::string stub = dir.file("bin/pkexec");
        test::WriteFile(stub,
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$STUB_OUT.tmp\"\n"
                        "mv \"$STUB_OUT.tmp\" \"$STUB_OUT\"\n");
        fs::permissions(stub, fs::perms::owner_all);
    }

    int Run(const std::vector<std::string>& arguments, const std::string& path) {
        std::vector<std::string> argv{launcher};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunToEnd(argv, {"PATH=" + path, "STUB_OUT=" + dir.file("args"), "DISPLAY=:7"},
                        dir.file("errors"));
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
        fs::remove(dir.file("args"));
        ASSERT_EQ(Run(c.arguments, dir.file("bin") + ":/usr/bin:/bin"), 0);
        const std::vector<std::string> got = Lines(test::ReadFile(dir.file("args")));
        ASSERT_GE(got.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
                  (std::vector<std::string>{"/usr/bin/env", "-C", dir.path(), "--"}));
        EXPECT_NE(std::find(got.begin(), got.end(), "DISPLAY=:7"), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), "PATH=" + dir.file("bin") + ":/usr/bin:/bin"), got.end());
        // The test runs in its process folder.
        EXPECT_NE(std::find(got.begin(), got.end(), "PWD=" + fs::current_path().string()), got.end());
        EXPECT_EQ(got.back() == "-FROMAUTOMATION", c.passed);
        EXPECT_EQ(got[got.size() - (c.passed ? 2 : 1)], "./OndaraV2");
        EXPECT_EQ(test::ReadFile(dir.file("errors")), "");
    }
}

TEST_F(LauncherRun, SaysWhyNothingStartsAndExitsWithZero) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string path;
        std::string said;
    };
    const Case cases[] = {
        {"no pkexec", [] {}, dir.file("nothing-here"),
         "ElevateOndaraV2: cannot start pkexec: No such file or directory\n"},
        {"no main program", [&] { fs::remove(dir.file("OndaraV2")); }, dir.file("bin"),
         "ElevateOndaraV2: cannot start " + dir.file("OndaraV2") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(Run({"-FROMAUTOMATION"}, c.path), 0) << c.what;
        EXPECT_FALSE(fs::exists(dir.file("args"))) << c.what;
        EXPECT_EQ(test::ReadFile(dir.file("errors")), c.said) << c.what;
    }
}

#ifdef ONDARA_MAIN_PROGRAM_PATH

constexpr uid_t kUser = 65533;

std::string LinkOf(const std::string& path) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    return ec ? std::string() : target.string();
}

// The user's id in a process's status file; -1 when it is gone.
long UidOf(pid_t pid) {
    for (const std::string& line : Lines(test::ReadFile("/proc/" + std::to_string(pid) + "/status"))) {
        if (line.rfind("Uid:", 0) == 0) {
            return std::stol(line.substr(4));
        }
    }
    return -1;
}

std::vector<std::string> EnvironmentOf(pid_t pid) {
    std::vector<std::string> entries;
    std::istringstream in(test::ReadFile("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(in, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

std::vector<pid_t> ProcessesOf(const std::string& program) {
    std::vector<pid_t> found;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid > 0 && LinkOf("/proc/" + std::to_string(pid) + "/exe") == program) {
                found.push_back(pid);
            }
        }
        ::closedir(proc);
    }
    return found;
}

// The launcher and the main program copied into a folder whose name holds '=' and a blank, and a
// user with a home (settings, a working folder, a folder of programs on their PATH) and a runtime
// folder, all in a folder of the test's own that the user may pass through. pkexec is the stand-in,
// first on the user's PATH.
class ElevatedThroughLauncher : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "the launcher's user and the stand-in pkexec need root to be played";
        }
        std::string path = "/tmp/ondara-launcher-XXXXXX";
        ASSERT_NE(::mkdtemp(path.data()), nullptr);
        root = path;
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        struct statvfs mount {};
        if (::statvfs(root.c_str(), &mount) == 0 && (mount.f_flag & ST_NOSUID) != 0) {
            GTEST_SKIP() << root << " is mounted nosuid: the stand-in pkexec cannot become root";
        }
        programs = root + "/prog a=b c";
        home = root + "/home";
        for (const std::string& folder : {programs, root + "/bin", home, home + "/.config/Corvane",
                                          home + "/work", home + "/bin", root + "/run", root + "/closed"}) {
            fs::create_directories(folder);
        }
        fs::copy_file(ONDARA_LAUNCHER_PATH, programs + "/ElevateOndaraV2");
        fs::copy_file(ONDARA_MAIN_PROGRAM_PATH, programs + "/OndaraV2");
        fs::copy_file(ONDARA_STAND_IN_PKEXEC_PATH, root + "/bin/pkexec");
        ASSERT_EQ(::chmod((root + "/bin/pkexec").c_str(), 04755), 0);
        ASSERT_EQ(::chmod((root + "/closed").c_str(), 0700), 0);
        ASSERT_EQ(::chmod((root + "/run").c_str(), 0700), 0);
        test::WriteFile(home + "/.config/Corvane/OndaraV2Darivovi.ini",
                        "[Settings]\nRPCPort=" + std::to_string(test::FreePort()) +
                            "\nDebugLevel=65539\nDebugFileName=" + home + "/trace.log\n");
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            ASSERT_EQ(::chown(entry.path().c_str(), kUser, kUser), 0);
        }
        ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown((root + "/run").c_str(), kUser, kUser), 0);
    }

    void TearDown() override {
        if (launcherPid > 0) {
            for (const pid_t pid : ProcessesOf(programs + "/OndaraV2")) {
                ::kill(pid, SIGKILL);
            }
            ::kill(launcherPid, SIGKILL);
            ::waitpid(launcherPid, nullptr, 0);
        }
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }

    // Starts the launcher as the user from `folder` (entered as root when the user may not enter
    // it), with the user's environment and no display, its stderr in errors.txt.
    void StartLauncher(const std::string& folder, bool userMayEnter) {
        std::vector<std::string> env = {
            "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + root + "/run",
            "PATH=" + root + "/bin:" + home + "/bin:/usr/bin:/bin", "PWD=" + folder};
        std::string launcher = programs + "/ElevateOndaraV2";
        std::vector<char*> argv{launcher.data(), nullptr};
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string errors = root + "/errors.txt";
        launcherPid = ::fork();
        if (launcherPid == 0) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || (!userMayEnter && ::chdir(folder.c_str()) != 0) ||
                ::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
                ::setresuid(kUser, kUser, kUser) != 0 || (userMayEnter && ::chdir(folder.c_str()) != 0)) {
                ::_exit(126);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ASSERT_GT(launcherPid, 0);
    }

    // The main program once it is the user and runs its threads; -1 when it did not come.
    pid_t WaitForProgram() {
        pid_t found = -1;
        test::Eventually(
            [&] {
                for (const pid_t pid : ProcessesOf(programs + "/OndaraV2")) {
                    if (UidOf(pid) == kUser && test::ThreadIdentities(pid).size() >= 2) {
                        found = pid;
                    }
                }
                return found > 0;
            },
            60s);
        return found;
    }

    // Ends the program; the launcher then ends with 0.
    void EndProgram(pid_t program) {
        ASSERT_EQ(::kill(program, SIGTERM), 0);
        int status = -1;
        ASSERT_TRUE(
            test::Eventually([&] { return ::waitpid(launcherPid, &status, WNOHANG) == launcherPid; }, 30s));
        launcherPid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    std::string Errors() const { return test::ReadFile(root + "/errors.txt"); }

    std::string root;
    std::string programs;
    std::string home;
    pid_t launcherPid = -1;
};

TEST_F(ElevatedThroughLauncher, WorksInTheCallersFolderWithTheirPath) {
    ASSERT_NO_FATAL_FAILURE(StartLauncher(home + "/work", true));
    const pid_t program = WaitForProgram();
    ASSERT_GT(program, 0) << Errors();
    EXPECT_EQ(LinkOf("/proc/" + std::to_string(program) + "/cwd"), home + "/work");
    const std::vector<std::string> environment = EnvironmentOf(program);
    EXPECT_NE(std::find(environment.begin(), environment.end(),
                        "PATH=" + root + "/bin:" + home + "/bin:/usr/bin:/bin"),
              environment.end());
    EXPECT_NE(std::find(environment.begin(), environment.end(), "PKEXEC_UID=" + std::to_string(kUser)),
              environment.end());
    ASSERT_NO_FATAL_FAILURE(EndProgram(program));
    EXPECT_EQ(Errors().find("cannot"), std::string::npos) << Errors();
}

TEST_F(ElevatedThroughLauncher, WorksInTheHomeWhenItsUserMayNotEnterTheFolder) {
    ASSERT_NO_FATAL_FAILURE(StartLauncher(root + "/closed", false));
    const pid_t program = WaitForProgram();
    ASSERT_GT(program, 0) << Errors();
    EXPECT_EQ(LinkOf("/proc/" + std::to_string(program) + "/cwd"), home);
    const std::string said =
        "the working folder '" + root +
        "/closed' cannot be entered (Permission denied): " + "working in the home folder '" + home + "'";
    EXPECT_TRUE(test::Eventually([&] {
        return test::ReadFile(home + "/trace.log").find("Ondr:" + said) != std::string::npos;
    })) << test::ReadFile(home + "/trace.log");
    ASSERT_NO_FATAL_FAILURE(EndProgram(program));
    EXPECT_NE(Errors().find("OndaraV2: " + said + "\n"), std::string::npos) << Errors();
}

#endif

} // namespace
} // namespace ondara
