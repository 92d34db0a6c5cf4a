#include "automation/engine/tool_command_line.h"
#include "automation/engine/tool_settings.h"

#include "common/trace.h"
#include "tests/support/recording_event_log.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ondara {
namespace {

TEST(ToolCommandLine, Switches) {
    struct Case {
        std::vector<std::string> arguments;
        bool silent, start, pathGiven, stop;
        std::string path;
    };
    const Case cases[] = {
        {{}, false, false, false, false, ""},
        {{"-START:/home/u/My Scenario.scn"}, true, true, true, false, "/home/u/My Scenario.scn"},
        {{"-start:\"/home/u/a.scn\""}, true, true, true, false, "/home/u/a.scn"},
        {{"-START:", "/home/u/b.scn"}, true, true, true, false, "/home/u/b.scn"},
        // Typographic quotes and dashes, in UTF-8 and single-byte form.
        {{"\xE2\x80\x93START:\xE2\x80\x9C/x/c.scn\xE2\x80\x9D"}, true, true, true, false, "/x/c.scn"},
        {{"\x96START:\x93/x/d.scn\x94"}, true, true, true, false, "/x/d.scn"},
        {{"-STOP"}, true, false, false, true, ""},
        {{"-stop"}, true, false, false, true, ""},
        // Only a whole argument is a switch; a path keeps its case.
        {{"-STOPPED/Run.scn"}, false, false, true, false, "-STOPPED/Run.scn"},
        {{"/Data/Tests/Run One.scn"}, false, false, true, false, "/Data/Tests/Run One.scn"},
        {{"\"/Data/quoted.scn\""}, false, false, true, false, "/Data/quoted.scn"},
    };
    for (const Case& c : cases) {
        const ToolCommandLine line = ParseToolCommandLine(c.arguments);
        EXPECT_EQ(line.silent, c.silent) << c.path;
        EXPECT_EQ(line.start, c.start) << c.path;
        EXPECT_EQ(line.pathGiven, c.pathGiven) << c.path;
        EXPECT_EQ(line.stop, c.stop) << c.path;
        EXPECT_EQ(line.path, c.path);
    }
}

TEST(ToolCommandLine, AShortLineIsRefusedToTheSystemLog) {
    test::RecordingEventLog log;
    const ToolCommandLine line = ParseToolCommandLine({"a.s"});
    EXPECT_FALSE(StartsWork(line));
    EXPECT_EQ(log.reports, std::vector<std::string>{"Parameter [a.s] is invalid (size < 5 bytes)"});
}

class ToolSettingsTest : public testing::Test {
protected:
    test::TempDir dir;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
    std::unique_ptr<platform::SettingsStore> store =
        platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
};

TEST_F(ToolSettingsTest, WithoutTheSectionNothingIsReadOrWritten) {
    ToolSettings settings;
    LoadToolSettings(*store, settings, 7);
    EXPECT_EQ(settings.rpcPort, 1002);
    EXPECT_FALSE(settings.useLocalTime);
    EXPECT_FALSE(SaveToolPath(*store, "/opt/ondara/Automation"));
    EXPECT_FALSE(std::filesystem::exists(store->userFile()));
}

TEST_F(ToolSettingsTest, ValuesAreFoundWithoutCaseAndTheLevelIsWrittenWhenMissing) {
    ASSERT_TRUE(store->WriteDword("Settings", "RPCPort", 1003));
    ASSERT_TRUE(store->WriteDword("Settings", "usedunit", 1));
    ASSERT_TRUE(store->WriteDword("Settings", "UseLocalTime", 1));
    ToolSettings settings;
    LoadToolSettings(*store, settings, 7);
    EXPECT_EQ(settings.rpcPort, 1003);
    EXPECT_TRUE(settings.usedUnit);
    EXPECT_TRUE(settings.useLocalTime);
    EXPECT_EQ(store->ReadDword("Settings", "AutomatonDebugLevel"), 0u);

    ASSERT_TRUE(store->WriteDword("Settings", "RPCPORT", 2999));
    LoadToolSettings(*store, settings, 7);
    EXPECT_EQ(settings.rpcPort, 2999);
    EXPECT_EQ(store->ValueNames("Settings").size(), 4u);

    EXPECT_TRUE(SaveToolPath(*store, "/opt/ondara/Automation"));
    EXPECT_EQ(store->ReadString("Settings", "AutomatonPath"), "/opt/ondara/Automation");
}

TEST(ToolFolders, AreMadeOnTheNewerClassesOnly) {
    test::TempDir dir;
    EXPECT_TRUE(CreateDefaultFolders(5, dir.path()).productFolder.empty());
    const ToolFolders folders = CreateDefaultFolders(7, dir.path());
    EXPECT_EQ(folders.toolFilesFolder, dir.path() + "/Corvane/Ondara V2/Automation Tool Files");
    EXPECT_TRUE(std::filesystem::is_directory(folders.productFilesFolder));
    EXPECT_TRUE(std::filesystem::is_directory(folders.toolFilesFolder));
}

} // namespace
} // namespace ondara
