#include "main_program/app/command_line.h"

#include "main_program/core/context_file.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

std::vector<int> SenderSwitches(const CommandLineFlags& f) {
    std::vector<int> on;
    for (int n = 0; n < kStartSwitchCount; ++n) {
        if (f.startSenderSwitches[static_cast<std::size_t>(n)]) {
            on.push_back(n + 1);
        }
    }
    return on;
}

TEST(CommandLine, SwitchesApplyInTableOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int> senders;
        bool automatic, receiver, startRequest;
    };
    const Case cases[] = {
        {{"-S03"}, {3}, false, false, true},
        {{"-S03", "-S05", "-R"}, {3, 5}, false, true, true},
        {{"-SALL", "-R"}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false, true, true},
        {{"-SAUTOMATIC", "-S03"}, {}, true, false, true},
        {{"-S03", "-SALL", "-SAUTOMATIC"}, {}, true, false, true},
        {{"-R"}, {}, false, true, false},
        {{"-FROMAUTOMATION"}, {}, false, false, false},
        // Only a whole argument is a switch; switches are case-sensitive.
        {{"-S010", "-r", "-S17", "-S00"}, {}, false, false, false},
    };
    for (const Case& c : cases) {
        const CommandLineFlags f = ParseCommandLine(c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(SenderSwitches(f), c.senders);
        EXPECT_EQ(f.startAutomaticSwitch, c.automatic);
        EXPECT_EQ(f.startReceiverSwitch, c.receiver);
        EXPECT_EQ(f.startRequest, c.startRequest);
        EXPECT_TRUE(f.commandLineContext.empty());
    }
}

TEST(CommandLine, ContextSwitchTakesRestOfArgumentOrNextArgument) {
    CommandLineFlags f = ParseCommandLine({"-CONTEXT:/tmp/My Files/a.ctx", "-SALL"});
    EXPECT_EQ(f.startContextPath, "/tmp/My Files/a.ctx");
    EXPECT_TRUE(f.startRequest);
    EXPECT_TRUE(f.quietStart);
    EXPECT_EQ(SenderSwitches(f).size(), 16u);

    f = ParseCommandLine({"-R", "-CONTEXT:", "\"/tmp/a-STOP.ctx\""});
    EXPECT_EQ(f.startContextPath, "/tmp/a-STOP.ctx");
    EXPECT_FALSE(f.stopSwitch); // a path holding a switch text stays a path
    EXPECT_TRUE(f.startReceiverSwitch);
    EXPECT_TRUE(f.startRequest);
}

TEST(CommandLine, LonePathIsContextWithBoxes) {
    const CommandLineFlags f = ParseCommandLine({"\"/home/u/My Files/a.ctx\""});
    EXPECT_EQ(f.commandLineContext, "/home/u/My Files/a.ctx"); // keeps its case, quotes removed
    EXPECT_TRUE(f.startRequest);
    EXPECT_FALSE(f.quietStart);
    EXPECT_TRUE(f.startContextPath.empty());
}

// An unquoted path with blanks arrives as several words; without any switch they are joined
// again, unless only one of the words names a file.
TEST(CommandLine, WordsWithoutASwitchAreJoinedIntoOnePath) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("my tests"));
    test::WriteFile(dir.file("my tests/night.ctx"), "");
    test::WriteFile(dir.file("day.ctx"), "");
    struct Case {
        std::vector<std::string> args;
        std::string context;
    };
    const Case cases[] = {
        {{dir.file("my"), "tests/night.ctx"}, dir.file("my tests/night.ctx")},
        {{"\"" + dir.file("my"), "tests/night.ctx\""}, dir.file("my tests/night.ctx")},
        {{dir.file("day.ctx"), "extra"}, dir.file("day.ctx")},
        {{"extra", dir.file("day.ctx")}, dir.file("day.ctx")},
        // Nothing names a file: the joined path is tried, and its load reports it.
        {{dir.file("no"), "such", "file.ctx"}, dir.file("no such file.ctx")},
        // A directory is no context.
        {{dir.file("my"), "tests"}, dir.file("my tests")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandLineFlags f = ParseCommandLine(c.args);
        EXPECT_EQ(f.commandLineContext, c.context);
        EXPECT_TRUE(f.startRequest);
        EXPECT_FALSE(f.quietStart);
        EXPECT_TRUE(f.startContextPath.empty());
    }
}

// Another user's link in a shared folder (as /tmp is) is a name the user gave, dangling or not: it
// stays the path, whose load the link rule refuses, rather than a word of it that names a file.
TEST(CommandLine, AnotherUsersLinkInASharedFolderStaysThePathAndIsNotLoaded) {
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file");
        test::TempDir dir;
        test::WriteFile(dir.file("mine.ctx"), "");
        const std::string link = test::PlantLinkInSharedFolder(65534, dir.path(), "night ctx",
                                                               dir.file(dangling ? "gone.ctx" : "mine.ctx"));
        if (link.empty()) {
            GTEST_SKIP() << "another user's link needs root and a second uid (65534)";
        }
        test::WriteFile(dir.file("shared/night"), "");

        const CommandLineFlags f = ParseCommandLine({dir.file("shared/night"), "ctx"});

        EXPECT_EQ(f.commandLineContext, link);
        auto image = std::make_unique<ContextImage>();
        const ContextLoadResult loaded = LoadContext(f.commandLineContext, *image, 0);
        EXPECT_EQ(loaded.error, ContextLoadError::Read);
        EXPECT_EQ(loaded.systemError, EACCES);
    }
}

TEST(CommandLine, TypographicQuotesAndDashesAreMadePlain) {
    // UTF-8 en dash and curly quotes, and the single-byte forms.
    CommandLineFlags f = ParseCommandLine({"\xE2\x80\x93SALL", "\xE2\x80\x9C/tmp/a.ctx\xE2\x80\x9D"});
    EXPECT_EQ(SenderSwitches(f).size(), 16u);
    f = ParseCommandLine({"\x93/tmp/b.ctx\x94"});
    EXPECT_EQ(f.commandLineContext, "/tmp/b.ctx");
    f = ParseCommandLine({"\x97STOP"});
    EXPECT_TRUE(f.stopSwitch);
    EXPECT_EQ(NormaliseArgument("a\xE2\x80\x94"
                                "b"),
              "a-b");
}

TEST(CommandLine, BadInputIsIgnored) {
    // An unknown switch alone: no switch, no context, boxes stay on.
    CommandLineFlags f = ParseCommandLine({"-X"});
    EXPECT_FALSE(f.quietStart);
    EXPECT_FALSE(f.startRequest);
    EXPECT_TRUE(f.commandLineContext.empty());
    // Several plain arguments beside an unknown switch are not a path.
    f = ParseCommandLine({"-X", "a.ctx", "b.ctx"});
    EXPECT_TRUE(f.commandLineContext.empty());
    // A plain argument beside a switch is ignored.
    f = ParseCommandLine({"-R", "a.ctx"});
    EXPECT_TRUE(f.commandLineContext.empty());
    EXPECT_TRUE(f.startReceiverSwitch);
    // A bare "-CONTEXT:" at the end, and a path longer than allowed.
    f = ParseCommandLine({"-CONTEXT:"});
    EXPECT_TRUE(f.startContextPath.empty());
    EXPECT_TRUE(f.quietStart);
    f = ParseCommandLine({"-CONTEXT:" + std::string(kMaxContextPath + 1, 'a')});
    EXPECT_TRUE(f.startContextPath.empty());
    EXPECT_FALSE(f.startRequest);
}

TEST(CommandLine, StopAndUnload) {
    const CommandLineFlags f = ParseCommandLine({"-STOP", "-UNLOAD"});
    EXPECT_TRUE(f.stopSwitch);
    EXPECT_TRUE(f.unloadSwitch);
    EXPECT_TRUE(f.quietStart);
}

} // namespace
} // namespace ondara
