#include "launcher/launcher_rules.h"

#include "tests/support/own_usr_bin.h"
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
#include <optional>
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

TEST(LauncherRules, TheProgramFolderAndTheEnvironmentItKeeps) {
    EXPECT_EQ(ProgramFolderOf("/opt/ondara/ElevateOndaraV2"), "/opt/ondara");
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
            ASSERT_EQ(command[0], "/usr/bin/pkexec");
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

constexpr uid_t kUser = 65533;
constexpr uid_t kOtherUser = 65534;

// How a launcher is started: as root or `user`, from `folder` (entered as root first when the user
// may not enter it), with `environment` alone and its stderr in `errors`.
struct LauncherStart {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
    std::string folder;
    std::optional<uid_t> user;
    bool userMayEnter = true;
    std::string errors;
    std::vector<int> closed = {}; // standard streams closed at its start
};

// Starts `start` in a child whose /usr/bin is `usrBin`.
pid_t StartWithOwnUsrBin(const test::OwnUsrBin& usrBin, LauncherStart start) {
    std::vector<char*> argv;
    for (std::string& a : start.argv) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : start.environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    const uid_t user = start.user.value_or(0);
    const int fd = ::open(start.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (usrBin.EnterInChild() != 0 || fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 ||
        (!start.userMayEnter && ::chdir(start.folder.c_str()) != 0) || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0 ||
        (start.userMayEnter && ::chdir(start.folder.c_str()) != 0)) {
        ::_exit(126);
    }
    for (const int closed : start.closed) {
        ::close(closed);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// A folder of the test's own below /tmp that other users may pass through, and the /usr/bin of its
// launchers, whose pkexec is the test's. Needs root.
class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "a /usr/bin of the test's own and the launcher's users need root";
        }
        std::string path = "/tmp/ondara-launcher-XXXXXX";
        ASSERT_NE(::mkdtemp(path.data()), nullptr);
        root = path;
        ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
        usrBin.emplace(root + "/usr-bin");
        if (const std::string refusal = usrBin->Refusal(); !refusal.empty()) {
            GTEST_SKIP() << refusal;
        }
    }

    void TearDown() override {
        std::error_code ec;
        if (!root.empty()) {
            fs::remove_all(root, ec);
        }
    }

    std::string root;
    std::optional<test::OwnUsrBin> usrBin;
};

// Copies of the launcher beside a stand-in main program, with a pkexec that only writes down its
// arguments.
class LauncherRun : public LauncherTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        if (IsSkipped()) {
            return;
        }
        // Where the stand-in pkexec writes, whoever runs it.
        fs::create_directory(root + "/out");
        ASSERT_EQ(::chmod((root + "/out").c_str(), 0777), 0);
        for (const std::string& folder : {root + "/work", root + "/stub"}) {
            fs::create_directory(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        }
        const std::string stub = root + "/stub/pkexec";
        test::WriteFile(stub,
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$STUB_OUT.tmp\"\n"
                        "mv \"$STUB_OUT.tmp\" \"$STUB_OUT\"\n");
        ASSERT_TRUE(usrBin->Put("pkexec", stub, 0755));
        place = Place("prog");
    }

    // A folder of root's (0755) holding a copy of the launcher and a main program of root's (0700).
    std::string Place(const std::string& name) {
        const std::string folder = root + "/" + name;
        fs::create_directory(folder);
        fs::copy_file(ONDARA_LAUNCHER_PATH, folder + "/ElevateOndaraV2");
        test::WriteFile(folder + "/OndaraV2", "#!/bin/sh\n");
        EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(::chmod((folder + "/OndaraV2").c_str(), 0700), 0);
        return folder;
    }

    // The launcher of `folder`, run by `user`, starts pkexec for its program; or, with a `refusal`
    // (what follows "<program>: "), says so and starts nothing.
    void ExpectStartedOrRefused(const std::string& folder, std::optional<uid_t> user,
                                const std::string& refusal) {
        ASSERT_EQ(Run(folder, {}, "/usr/bin:/bin", user), 0);
        if (refusal.empty()) {
            EXPECT_EQ(PkexecArgument(2), folder);
            EXPECT_EQ(Errors(), "");
        } else {
            EXPECT_FALSE(fs::exists(Args()));
            EXPECT_EQ(Errors(), "ElevateOndaraV2: cannot start " + folder + "/OndaraV2: " + refusal + "\n");
        }
    }

    // Runs the launcher of `folder` to its end; its exit status, -1 when it did not end normally.
    int Run(const std::string& folder, const std::vector<std::string>& arguments, const std::string& path,
            std::optional<uid_t> user = std::nullopt, const std::string& from = "",
            const std::vector<int>& closed = {}) {
        fs::remove(Args());
        std::vector<std::string> argv{folder + "/ElevateOndaraV2"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const pid_t pid = StartWithOwnUsrBin(*usrBin, {argv,
                                                       {"PATH=" + path, "STUB_OUT=" + Args(), "DISPLAY=:7"},
                                                       from.empty() ? root + "/work" : from,
                                                       user,
                                                       true,
                                                       root + "/errors",
                                                       closed});
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What pkexec was given, one argument a line; empty when it did not run.
    std::vector<std::string> PkexecArguments() const { return Lines(test::ReadFile(Args())); }
    // Its argument `i`; empty when it did not run.
    std::string PkexecArgument(std::size_t i) const {
        const std::vector<std::string> got = PkexecArguments();
        return i < got.size() ? got[i] : std::string();
    }
    std::string Args() const { return root + "/out/args"; }
    std::string Errors() const { return test::ReadFile(root + "/errors"); }

    std::string place;
};

TEST_F(LauncherRun, PassesTheSwitchOnlyWhenGivenExactly) {
    struct Case {
        std::vector<std::string> arguments;
        bool passed;
    };
    const Case cases[] = {{{"-FROMAUTOMATION"}, true}, {{"-fromautomation"}, false}, {{}, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(place, c.arguments, root + "/bin:/usr/bin:/bin"), 0);
        const std::vector<std::string> got = PkexecArguments();
        ASSERT_GE(got.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
                  (std::vector<std::string>{"/usr/bin/env", "-C", place, "--"}));
        EXPECT_NE(std::find(got.begin(), got.end(), "DISPLAY=:7"), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), "PATH=" + root + "/bin:/usr/bin:/bin"), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), "PWD=" + root + "/work"), got.end());
        EXPECT_EQ(got.back() == "-FROMAUTOMATION", c.passed);
        EXPECT_EQ(got[got.size() - (c.passed ? 2 : 1)], "./OndaraV2");
        EXPECT_EQ(Errors(), "");
    }
}

TEST_F(LauncherRun, SaysWhyNothingStartsAndExitsWithZero) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string said;
    };
    const Case cases[] = {
        {"no pkexec", [&] { ASSERT_TRUE(usrBin->Hide("pkexec")); },
         "ElevateOndaraV2: cannot start /usr/bin/pkexec: No such file or directory\n"},
        {"no main program", [&] { fs::remove(place + "/OndaraV2"); },
         "ElevateOndaraV2: cannot start " + place + "/OndaraV2: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(Run(place, {"-FROMAUTOMATION"}, "/usr/bin:/bin"), 0) << c.what;
        EXPECT_FALSE(fs::exists(Args())) << c.what;
        EXPECT_EQ(Errors(), c.said) << c.what;
    }
}

// Started with standard streams closed, the launcher opens /dev/null on them first: pkexec, and so
// the program, gets the three streams, none of them a descriptor the launcher opened.
TEST_F(LauncherRun, ClosedStandardStreamsAreDevNullForPkexec) {
    const std::string stub = root + "/stub/pkexec-streams";
    // Read before any redirection: the shell may make one in itself.
    test::WriteFile(stub,
                    "#!/bin/sh\nstreams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                    "printf '%s\\n' \"$streams\" > \"$STUB_OUT.tmp\"\nmv \"$STUB_OUT.tmp\" \"$STUB_OUT\"\n");
    ASSERT_TRUE(usrBin->Put("pkexec", stub, 0755));
    const std::vector<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(testing::PrintToString(closed));
        ASSERT_EQ(Run(place, {}, "/usr/bin:/bin", std::nullopt, "", closed), 0);
        const std::vector<std::string> streams = PkexecArguments();
        ASSERT_EQ(streams.size(), 3u);
        for (const int fd : closed) {
            EXPECT_EQ(streams[static_cast<std::size_t>(fd)], "/dev/null") << "descriptor " << fd;
        }
    }
}

// Whatever the user's PATH holds, a "." or an empty entry naming the folder it is started from,
// pkexec is /usr/bin's, or none.
TEST_F(LauncherRun, NeverRunsAPkexecOfItsPath) {
    const std::string trap = root + "/trap";
    fs::create_directory(trap);
    test::WriteFile(trap + "/pkexec", "#!/bin/sh\n: > \"$STUB_OUT.from-path\"\n");
    ASSERT_EQ(::chmod((trap + "/pkexec").c_str(), 0755), 0);
    struct Case {
        const char* path;
        bool inUsrBin;
    };
    const Case cases[] = {{".:/usr/bin:/bin", true},
                          {":/usr/bin:/bin", true},
                          {"/nowhere::/bin", true},
                          {".:/usr/bin:/bin", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.inUsrBin ? "" : ", none in /usr/bin"));
        if (!c.inUsrBin) {
            ASSERT_TRUE(usrBin->Hide("pkexec"));
        }
        ASSERT_EQ(Run(place, {}, c.path, std::nullopt, trap), 0);
        EXPECT_FALSE(fs::exists(Args() + ".from-path"));
        if (c.inUsrBin) {
            EXPECT_EQ(PkexecArgument(0), "/usr/bin/env");
            EXPECT_EQ(Errors(), "");
        } else {
            EXPECT_EQ(Errors(), "ElevateOndaraV2: cannot start /usr/bin/pkexec: No such file or directory\n");
        }
    }
}

// Only a main program that nobody but root and the launcher's user may write, in a folder nobody
// else may write, goes to pkexec: anyone else who could would choose what runs as root.
TEST_F(LauncherRun, ElevatesOnlyAProgramNobodyElseMayChange) {
    const auto mode = [](const std::string& path, mode_t m) { ASSERT_EQ(::chmod(path.c_str(), m), 0); };
    const auto owner = [](const std::string& path, uid_t uid) {
        ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0);
    };
    struct Case {
        const char* what;
        std::optional<uid_t> user;
        std::function<void(const std::string& folder)> make;
        std::string refusal; // after "<program>: "; empty when it starts
    };
    const Case cases[] = {
        {"root's, for root", std::nullopt, [](const std::string&) {}, ""},
        {"root's, for a user", kUser, [&](const std::string& f) { mode(f + "/OndaraV2", 0755); }, ""},
        {"the user's own, closed to others", kUser,
         [&](const std::string& f) {
             owner(f, kUser);
             owner(f + "/OndaraV2", kUser);
         },
         ""},
        {"a folder its group may write", std::nullopt, [&](const std::string& f) { mode(f, 0775); },
         "its folder {} may be written by its group"},
        {"a sticky folder everyone may write", std::nullopt, [&](const std::string& f) { mode(f, 01777); },
         "its folder {} may be written by every user"},
        {"a folder of another user's", kUser, [&](const std::string& f) { owner(f, kOtherUser); },
         "its folder {} belongs to uid 65534, not to root or the launcher's user"},
        {"a program its group may write", std::nullopt,
         [&](const std::string& f) { mode(f + "/OndaraV2", 0770); }, "it may be written by its group"},
        {"a program everyone may write", std::nullopt,
         [&](const std::string& f) { mode(f + "/OndaraV2", 0707); }, "it may be written by every user"},
        {"a program of another user's", std::nullopt,
         [&](const std::string& f) { owner(f + "/OndaraV2", kOtherUser); },
         "it belongs to uid 65534, not to root"},
        {"a program of another user's, for a user", kUser,
         [&](const std::string& f) {
             owner(f, kUser);
             owner(f + "/OndaraV2", kOtherUser);
             mode(f + "/OndaraV2", 0755);
         },
         "it belongs to uid 65534, not to root or the launcher's user"},
        {"a link to root's program", std::nullopt,
         [&](const std::string& f) {
             fs::rename(f + "/OndaraV2", root + "/OndaraV2.real");
             fs::create_symlink(root + "/OndaraV2.real", f + "/OndaraV2");
         },
         "it is a symbolic link"},
        {"a program with a second name", std::nullopt,
         [&](const std::string& f) { fs::create_hard_link(f + "/OndaraV2", root + "/second"); },
         "it has 2 names"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Place("case" + std::to_string(n++));
        ASSERT_NO_FATAL_FAILURE(c.make(folder));
        std::string refusal = c.refusal;
        if (const std::size_t at = refusal.find("{}"); at != std::string::npos) {
            refusal.replace(at, 2, folder);
        }
        ExpectStartedOrRefused(folder, c.user, refusal);
        fs::remove(root + "/second");
    }
}

// pkexec finds the program again by its path, after the password: nobody else may put another
// folder in the place of the program's, through any folder above it. A sticky folder (as /tmp)
// keeps its entries to their owners.
TEST_F(LauncherRun, ElevatesNoProgramWhoseFolderAnotherUserMayReplace) {
    struct Case {
        const char* what;
        mode_t parentMode;
        uid_t parentOwner;
        std::optional<uid_t> user; // the launcher's, who also owns the folder and the program
        std::string refusal;       // after "<program>: its folder <folder> "; empty when it starts
    };
    const Case cases[] = {
        {"in a folder every user may write", 0777, 0, std::nullopt,
         "lies in {}, which may be written by every user"},
        {"in a folder its group may write", 0775, 0, std::nullopt,
         "lies in {}, which may be written by its group"},
        {"in a folder of another user's", 0755, kOtherUser, std::nullopt,
         "lies in {}, which belongs to uid 65534, not to root"},
        {"the user's own in a sticky folder of root's", 01777, 0, kUser, ""},
        {"root's in a sticky folder of another user's", 01777, kOtherUser, std::nullopt,
         "lies in {}, which belongs to uid 65534, not to root"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "parent" + std::to_string(n++);
        const std::string parent = root + "/" + name;
        fs::create_directory(parent);
        ASSERT_EQ(::chown(parent.c_str(), c.parentOwner, c.parentOwner), 0);
        ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
        const std::string folder = Place(name + "/prog");
        if (c.user) {
            ASSERT_EQ(::chown(folder.c_str(), *c.user, *c.user), 0);
            ASSERT_EQ(::chown((folder + "/OndaraV2").c_str(), *c.user, *c.user), 0);
        }
        std::string refusal = c.refusal;
        if (!refusal.empty()) {
            refusal = "its folder " + folder + " " + refusal.replace(refusal.find("{}"), 2, parent);
        }
        ExpectStartedOrRefused(folder, c.user, refusal);
    }
}

#ifdef ONDARA_MAIN_PROGRAM_PATH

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
// folder, all in a folder of the test's own that the user may pass through. /usr/bin/pkexec is the
// stand-in.
class ElevatedThroughLauncher : public LauncherTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LauncherTest::SetUp());
        if (IsSkipped()) {
            return;
        }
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
        ASSERT_TRUE(usrBin->Put("pkexec", ONDARA_STAND_IN_PKEXEC_PATH, 04755));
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
        LauncherTest::TearDown();
    }

    // Starts the launcher as the user from `folder` (entered as root when the user may not enter
    // it), with the user's environment and no display, its stderr in errors.txt.
    void StartLauncher(const std::string& folder, bool userMayEnter) {
        launcherPid = StartWithOwnUsrBin(
            *usrBin,
            {{programs + "/ElevateOndaraV2"},
             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" + root + "/run",
              "PATH=" + root + "/bin:" + home + "/bin:/usr/bin:/bin", "PWD=" + folder},
             folder,
             kUser,
             userMayEnter,
             root + "/errors.txt"});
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
