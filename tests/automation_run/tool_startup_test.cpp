/*
 * Exercises what the tool does as it starts: turning arguments into a command line, reading
 * settings from a profile store, opening the trace file those settings name, and making the
 * default folders. The settings tests share a fixture that redirects the configuration folder to a
 * temporary directory before it opens the store, so the values written through the store are the
 * ones the loader then reads. The event log recorder and the captured stderr show which failures
 * were reported. The trace file and the trace program are shared beyond a single test, so the
 * trace test closes the one and puts back the other.
 */
#include "automation/engine/tool_command_line.h"
#include "automation/engine/tool_settings.h"

#include "common/trace.h"
#include "tests/support/recording_event_log.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ondara {
namespace {

// Each row gives the arguments and the full expected result. The start and stop rows are also
// silent, while a bare path is given without either switch and leaves the run visible.
TEST(ToolCommandLine, Switches) {
    struct Case {
        std::vector<std::string> arguments;
        bool silent, start, pathGiven, stop;
        std::string path;
    };
    // The path may be attached to the start switch or follow as the next argument: "-START:" and
    // then "/home/u/b.scn" gives the same result as one joined argument. Surrounding quotes are
    // dropped, but inner spaces stay.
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
        // The path is streamed as the failure message because it is what tells most rows apart.
        EXPECT_EQ(line.silent, c.silent) << c.path;
        EXPECT_EQ(line.start, c.start) << c.path;
        EXPECT_EQ(line.pathGiven, c.pathGiven) << c.path;
        EXPECT_EQ(line.stop, c.stop) << c.path;
        EXPECT_EQ(line.path, c.path);
    }
}

TEST(ToolCommandLine, AShortLineIsRefusedToTheSystemLog) {
    // The recorder exists before the parse, since the refusal is reported during it.
    test::RecordingEventLog log;
    // "a.s" has 3 bytes, below the minimum of 5 named in the report.
    const ToolCommandLine line = ParseToolCommandLine({"a.s"});
    EXPECT_FALSE(StartsWork(line));
    EXPECT_EQ(log.reports, std::vector<std::string>{"Parameter [a.s] is invalid (size < 5 bytes)"});
}

class ToolSettingsTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the variable that points into it, and the variable must be set before the store is opened.
    test::TempDir dir;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", dir.file("config")};
    std::unique_ptr<platform::SettingsStore> store =
        platform::SettingsStore::ForProfile(kToolProfileVendor, kToolProfileName);
};

TEST_F(ToolSettingsTest, WithoutTheSectionNothingIsReadOrWritten) {
    ToolSettings settings;
    LoadToolSettings(*store, settings, 7);
    // With no section to read, the port keeps its default of 1002.
    EXPECT_EQ(settings.rpcPort, 1002);
    EXPECT_FALSE(settings.useLocalTime);
    // Saving the path needs an existing section too: it returns false and does not create the user
    // file.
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
    // The test never wrote this value, so finding 0 here proves that the load added it.
    EXPECT_EQ(store->ReadDword("Settings", "AutomatonDebugLevel"), 0u);

    ASSERT_TRUE(store->WriteDword("Settings", "RPCPORT", 2999));
    LoadToolSettings(*store, settings, 7);
    EXPECT_EQ(settings.rpcPort, 2999);
    // Writing "RPCPORT" replaced "RPCPort" instead of adding a name. The four are the port, the
    // unit, the local time and the debug level that the load wrote.
    EXPECT_EQ(store->ValueNames("Settings").size(), 4u);

    EXPECT_TRUE(SaveToolPath(*store, "/opt/ondara/Automation"));
    EXPECT_EQ(store->ReadString("Settings", "AutomatonPath"), "/opt/ondara/Automation");
}

// AutomatonDebugFileName: a name is joined under the shared folder on the newer classes; an
// absolute name is used as it is unless its joined form opens (a stored name that worked keeps its
// file). A name that opens nowhere leaves the tool without a trace file and is said once, on stderr
// and in the system log, however often the settings are read again.
TEST_F(ToolSettingsTest, TheTraceFileIsOpenedWhereItsNameSaysOrTheFailureIsSaidOnce) {
    // HOME is redirected before the shared folder is looked up in the next statement.
    test::ScopedEnv home{"HOME", dir.path()};
    const ToolFolders folders = CreateDefaultFolders(7, PublicShareFolder());
    ASSERT_FALSE(folders.productFilesFolder.empty());
    const std::string absolute = dir.file("own/tool.log");
    // Only "own" is created. "missing" stays absent, so the last row's name has no folder to open
    // in.
    std::filesystem::create_directories(dir.file("own"));
    struct Case {
        const char* name;
        std::string value;
        std::string opened; // where the trace file is; empty: nowhere
        bool joinedFolderMade = false;
    };
    // The order of the rows matters: the third one makes the joined folder, which then stays. Were
    // it run before the second, the absolute name would open in its joined form there too.
    const Case cases[] = {
        {"a plain name goes under the shared folder", "tool.log", folders.productFilesFolder + "/tool.log"},
        {"an absolute name is used as it is", absolute, absolute},
        {"an absolute name whose joined form opens keeps it", absolute,
         folders.productFilesFolder + "/" + absolute, true},
        {"a name that opens nowhere", dir.file("missing/tool.log"), ""},
    };
    SetTraceProgram(TraceProgram::AutomationTool);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.joinedFolderMade) {
            std::filesystem::create_directories(folders.productFilesFolder + "/" + dir.file("own"));
        }
        ASSERT_TRUE(store->WriteString("Settings", "AutomatonDebugFileName", c.value));
        test::RecordingEventLog log;
        ToolSettings settings;
        testing::internal::CaptureStderr();
        LoadToolSettings(*store, settings, 7);
        // The second load with the same settings object is what would repeat the message if it
        // were not held back.
        LoadToolSettings(*store, settings, 7);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(TraceFileOpen(), !c.opened.empty());
        // Closed only after its state was checked, and before the file is read and removed below.
        CloseTraceFile();
        const std::string text =
            "The trace file " + c.value +
            " cannot be opened (No such file or directory): the Automation Tool runs without one";
        if (c.opened.empty()) {
            EXPECT_EQ(log.reports, std::vector<std::string>{text});
            EXPECT_NE(said.find(text + "\n"), std::string::npos) << said;
            // The first and last occurrence being at the same position means that the text appears
            // exactly once.
            EXPECT_EQ(said.find(text), said.rfind(text)) << said;
        } else {
            EXPECT_TRUE(log.reports.empty());
            EXPECT_EQ(said.find("The trace file"), std::string::npos) << said;
            EXPECT_EQ(test::ReadFile(c.opened).rfind("--- Starting session ", 0), 0u) << c.opened;
        }
        // The form that was not chosen must not have left a file behind either.
        for (const std::string& path : {absolute, folders.productFilesFolder + "/" + absolute}) {
            if (path != c.opened) {
                EXPECT_FALSE(std::filesystem::exists(path)) << path;
            }
        }
        // Removing the file keeps the rows apart: the second row's file would otherwise still
        // stand at the absolute path when the third row checks that nothing is there. For the last
        // row the path is empty and nothing is removed.
        std::filesystem::remove(c.opened);
    }
    SetTraceProgram(TraceProgram::MainProgram);
}

TEST(ToolFolders, AreMadeOnTheNewerClassesOnly) {
    test::TempDir dir;
    // Class 5 gets empty folder names, where class 7 gets folders that exist on disk.
    EXPECT_TRUE(CreateDefaultFolders(5, dir.path()).productFolder.empty());
    const ToolFolders folders = CreateDefaultFolders(7, dir.path());
    EXPECT_EQ(folders.toolFilesFolder, dir.path() + "/Corvane/Ondara V2/Automation Tool Files");
    EXPECT_TRUE(std::filesystem::is_directory(folders.productFilesFolder));
    EXPECT_TRUE(std::filesystem::is_directory(folders.toolFilesFolder));
}

} // namespace
} // namespace ondara
