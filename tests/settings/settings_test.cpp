/*
 * Checks how a stored profile becomes a MainSettings and what the load writes back to it. The
 * fixture points the XDG variables into a temporary folder and opens a store there; a test then
 * puts raw text into the user's or the machine's file, loads, and compares both the struct and the
 * stored text. The struct holds times in milliseconds while the profile holds seconds, so many
 * expectations come in pairs. A load also sets the trace level and may open a trace file, which is
 * state of the whole process and not of one test.
 */
#include "main_program/core/settings.h"

#include "common/trace.h"
#include "main_program/core/units.h"
#include "platform/program_path.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondara {
namespace {

using platform::SettingsStore;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// Passed as the running program's path. The tool lookup also looks beside it, so the tests that
// expect no tool count on there being no Automation file in that folder.
constexpr char kExe[] = "/opt/ondara/bin/OndaraV2";

class SettingsTest : public ::testing::Test {
protected:
    // Both variables are set before the store is opened, so its user and machine files land in the
    // temporary folder and not in the profile of whoever runs the tests.
    SettingsTest()
        : m_configHome("XDG_CONFIG_HOME", m_dir.file("config")),
          m_configDirs("XDG_CONFIG_DIRS", m_dir.file("xdg")),
          m_store(SettingsStore::ForProfile(kProfileVendor, kProfileName)) {
        std::filesystem::create_directories(m_dir.file("config/Corvane"));
        std::filesystem::create_directories(m_dir.file("xdg/Corvane"));
    }

    void WriteUser(const std::string& text) { WriteFile(m_store->userFile(), text); }
    void WriteMachine(const std::string& text) { WriteFile(m_store->machineFile(), text); }
    // Gives the text as stored, before any conversion; an absent value comes back as an empty
    // optional.
    std::optional<std::string> Stored(const char* name) {
        return m_store->ReadString(kSettingsSection, name);
    }
    // Starts from a fresh MainSettings each time, so nothing carries over from an earlier load
    // except through the files. The store is the same one throughout, so it has to notice files
    // that a test rewrote or removed in between.
    MainSettings Load() {
        MainSettings settings;
        LoadSettings(*m_store, settings, kExe);
        return settings;
    }

    // The order of these members matters: they are constructed as declared, so the folder exists
    // before the variables name it, and the variables are set before the store reads them. Moving
    // m_store up would open it on the real environment.
    TempDir m_dir;
    ScopedEnv m_configHome;
    ScopedEnv m_configDirs;
    std::unique_ptr<SettingsStore> m_store;
    // The load sets the level and opens the trace file its settings name.
    const test::TraceLevel m_traceLevel{kTraceGeneral};
};

TEST_F(SettingsTest, FreshProfileGetsEveryDefaultWritten) {
    const MainSettings settings = Load();

    // Compared as a whole map, so a value too many fails as surely as a missing one. StartingMode
    // is not among them: a load does not create it.
    const std::map<std::string, std::string> expected = {
        {"DebugLevel", "1"},
        {"DebugFileName", "ODV2_DEBUG.LOG"},
        {"TCPInactivity", "5"},
        {"SCTPInactivity", "5"},
        {"SCTPMaxChunkInQueue", "50"},
        {"UDPInactivity", "5"},
        {"SendTimeout", "10"},
        {"TCPReceiverPacketSize", "8192"},
        {"TCPConnectRetryCounter", "1"},
        {"TCPNoDelay", "0"},
        {"EnableMultipleInstance", "0"},
        {"RPCPort", "1003"},
        {"UsedUnit", "0"},
        {"ODV2Path", kExe},
    };
    std::map<std::string, std::string> stored;
    for (const auto& value : m_store->Values(kSettingsSection)) {
        stored[value.name] = value.text;
    }
    EXPECT_EQ(stored, expected);

    // The same default in both units: "5" seconds in the profile is 5000 ms here.
    EXPECT_EQ(settings.tcpInactivityMs, 5000u);
    EXPECT_EQ(settings.sendTimeoutMs, 10000u);
    EXPECT_EQ(settings.rpcPort, 1003u);
    EXPECT_EQ(settings.debugFileName, "ODV2_DEBUG.LOG");
    EXPECT_FALSE(settings.automationToolFound);
    // The default level 1 lacks the bit that asks for a trace file, so a file name alone opens
    // nothing.
    EXPECT_FALSE(TraceFileOpen());
    EXPECT_FALSE(ReadStartingMode(*m_store));
}

TEST_F(SettingsTest, StoredValuesAreConvertedAndKept) {
    struct Case {
        const char* name;
        const char* stored;
        // A pointer to member lets one loop check a different field in each case.
        std::uint32_t MainSettings::*field;
        std::uint32_t expected;
        const char* storedAfter;
    };
    // Times are multiplied by 1000 and capped: 4294967 s would be 4294967000 ms and becomes
    // 2147483647. A packet size is accepted from 1 to 65536; 0 and 100000 give 8192. In these
    // cases the stored text stays as written, hexadecimal form included; only the last three cases
    // have it replaced.
    const Case cases[] = {
        {"TCPInactivity", "2", &MainSettings::tcpInactivityMs, 2000, "2"},
        {"SCTPInactivity", "0x3", &MainSettings::sctpInactivityMs, 3000, "0x3"},
        {"UDPInactivity", "0", &MainSettings::udpInactivityMs, 0, "0"},
        {"SendTimeout", "4294967", &MainSettings::sendTimeoutMs, 2147483647, "4294967"},
        {"SCTPMaxChunkInQueue", "7", &MainSettings::sctpMaxChunkInQueue, 7, "7"},
        {"TCPReceiverPacketSize", "100000", &MainSettings::tcpReceiverPacketSize, 8192, "100000"},
        {"TCPReceiverPacketSize", "0", &MainSettings::tcpReceiverPacketSize, 8192, "0"},
        {"TCPReceiverPacketSize", "65536", &MainSettings::tcpReceiverPacketSize, 65536, "65536"},
        {"TCPReceiverPacketSize", "1", &MainSettings::tcpReceiverPacketSize, 1, "1"},
        {"TCPConnectRetryCounter", "3", &MainSettings::tcpConnectRetryCounter, 3, "3"},
        {"TCPNoDelay", "1", &MainSettings::tcpNoDelay, 1, "1"},
        {"EnableMultipleInstance", "1", &MainSettings::enableMultipleInstance, 1, "1"},
        {"RPCPort", "41003", &MainSettings::rpcPort, 41003, "41003"},
        // The profile read's "missing" marker and unreadable values get the default written over them.
        {"TCPInactivity", "-1", &MainSettings::tcpInactivityMs, 5000, "5"},
        {"RPCPort", "4294967295", &MainSettings::rpcPort, 1003, "1003"},
        {"SendTimeout", "soon", &MainSettings::sendTimeoutMs, 10000, "10"},
    };
    for (const Case& c : cases) {
        // The file is replaced for each case and holds just this one value, so the case cannot be
        // helped by text from the one before.
        WriteUser(std::string("[Settings]\n") + c.name + "=" + c.stored + "\n");
        const MainSettings settings = Load();
        EXPECT_EQ(settings.*c.field, c.expected) << c.name << "=" << c.stored;
        EXPECT_EQ(Stored(c.name), c.storedAfter) << c.name << "=" << c.stored;
    }
}

// What the struct holds on entry serves as the default for a missing value. It is turned back into
// the profile's unit when written: 7000 ms becomes "7", while the packet size has no unit to
// convert and stays 4096.
TEST_F(SettingsTest, MissingValueIsWrittenBackInItsStoredUnit) {
    MainSettings settings;
    settings.sendTimeoutMs = 7000;
    settings.tcpReceiverPacketSize = 4096;
    // Called directly because Load() would start from a fresh struct and lose the two values set
    // above.
    LoadSettings(*m_store, settings, kExe);
    EXPECT_EQ(Stored("SendTimeout"), "7");
    EXPECT_EQ(Stored("TCPReceiverPacketSize"), "4096");
    EXPECT_EQ(settings.sendTimeoutMs, 7000u);
}

TEST_F(SettingsTest, NamesInAnotherCaseAreFoundAndKeepTheirSpelling) {
    // The section name is in lower case too, so it must also be matched without regard to case.
    WriteUser("[settings]\ntcpinactivity=3\nRPCPORT=1500\ndebugfilename=other.log\nusedunit=0\n");
    const MainSettings settings = Load();
    EXPECT_EQ(settings.tcpInactivityMs, 3000u);
    EXPECT_EQ(settings.rpcPort, 1500u);
    EXPECT_EQ(settings.debugFileName, "other.log");
    const std::vector<std::string> names = m_store->ValueNames(kSettingsSection);
    for (const char* kept : {"tcpinactivity", "RPCPORT", "debugfilename", "usedunit"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    }
    for (const char* absent : {"TCPInactivity", "RPCPort", "DebugFileName", "UsedUnit"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), absent), names.end()) << absent;
    }
    // Four values were there and the load adds the other ten. A name missed because of its case
    // would be written a second time and raise the count.
    EXPECT_EQ(names.size(), 14u);
}

TEST_F(SettingsTest, AutomationToolPathUserFirstThenMachine) {
    // The longest path accepted is 255 characters; one more makes the user's value count as
    // absent, and the machine's is used instead.
    const std::string longest(255, 'p');
    const std::string tooLong(256, 'p');
    struct Case {
        std::optional<std::string> user; // a whole "name=value" line of the user's Settings
        std::optional<std::string> machine;
        std::optional<std::string> expected;
    };
    // An empty user value is passed over just like a missing or overlong one. A name that merely
    // ends in PATH must not match.
    const Case cases[] = {
        {"AUTOMATONPATH=/u/Automation", "AUTOMATONPATH=/m/Automation", "/u/Automation"},
        {std::nullopt, "AutomatonPath=/m/Automation", "/m/Automation"},
        {"AUTOMATONPATH=", "AUTOMATONPATH=/m/Automation", "/m/Automation"},
        {"automatonpath=/u/lower", std::nullopt, "/u/lower"},
        {"AUTOMATONPATH=" + longest, "AUTOMATONPATH=/m/Automation", longest},
        {"AUTOMATONPATH=" + tooLong, "AUTOMATONPATH=/m/Automation", "/m/Automation"},
        {"OTHERPATH=/u/other", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both files go before each case, because a load writes defaults into the user's file and
        // would otherwise leave values behind for the next one.
        std::filesystem::remove(m_store->userFile());
        std::filesystem::remove(m_store->machineFile());
        if (c.user) {
            WriteUser("[Settings]\n" + *c.user + "\n");
        }
        if (c.machine) {
            // The machine's file keeps the path under [General], unlike the user's [Settings].
            WriteMachine("[General]\n" + *c.machine + "\n");
        }
        const MainSettings settings = Load();
        EXPECT_EQ(settings.automationToolFound, c.expected.has_value()) << c.user.value_or("-");
        EXPECT_EQ(settings.automationToolPath, c.expected.value_or("")) << c.user.value_or("-");
    }
}

// Without an installer nothing names the tool: the one the build puts beside the program is used,
// and a value written later (by the tool itself) is seen on the next look.
TEST_F(SettingsTest, AutomationToolBesideTheProgramWhenNoSettingNamesIt) {
    const std::string folder = m_dir.file("bin");
    std::filesystem::create_directories(folder);
    const std::string program = folder + "/OndaraV2";
    const std::string beside = folder + "/Automation";
    EXPECT_EQ(FindAutomationToolPath(*m_store, program), "");
    std::filesystem::create_directories(beside);
    EXPECT_EQ(FindAutomationToolPath(*m_store, program), "") << "a folder is no program";
    std::filesystem::remove(beside);
    // An empty file is enough: the lookup asks for a file of that name, not for its contents.
    WriteFile(beside, "");
    EXPECT_EQ(FindAutomationToolPath(*m_store, program), beside);
    // With no program path there is no folder to look in, so the result is empty, not some path
    // relative to the current folder.
    EXPECT_EQ(FindAutomationToolPath(*m_store, ""), "");

    MainSettings settings;
    LoadSettings(*m_store, settings, program);
    EXPECT_TRUE(settings.automationToolFound);
    EXPECT_EQ(settings.automationToolPath, beside);

    // The file beside the program stays in place from here on, so each result shows precedence:
    // the user's value first, then the machine's, and the neighbouring file only when neither
    // names a tool.
    ASSERT_TRUE(m_store->WriteString(kSettingsSection, "AutomatonPath", "/u/Automation"));
    EXPECT_EQ(FindAutomationToolPath(*m_store, program), "/u/Automation");
    WriteMachine("[General]\nAUTOMATONPATH=/m/Automation\n");
    // Removing the user's value uncovers the machine's, which was hidden until now.
    ASSERT_TRUE(m_store->Remove(kSettingsSection, "AutomatonPath"));
    EXPECT_EQ(FindAutomationToolPath(*m_store, program), "/m/Automation");
}

TEST_F(SettingsTest, TraceFileOnlyWithItsBit) {
    const std::string traceFile = m_dir.file("named.log");
    WriteUser("[Settings]\nDebugLevel=1\nDebugFileName=" + traceFile + "\n");
    Load();
    EXPECT_FALSE(std::filesystem::exists(traceFile));
    EXPECT_FALSE(TraceFileOpen());

    // 0x10001 is the earlier level 1 plus the bit 0x10000, so that bit alone makes the difference
    // between no file and an open one.
    WriteUser("[Settings]\nDebugLevel=0x10001\nDebugFileName=" + traceFile + "\n");
    Load();
    EXPECT_EQ(DebugLevel(), 0x10001u);
    const std::string text = ReadFile(traceFile);
    // A search anchored at position 0 that returns 0 means the text starts with this marker.
    EXPECT_EQ(text.rfind("--- Starting session ", 0), 0u) << text;
    EXPECT_NE(
        text.find("Debug x10001 TCP (inactivity 5000 ms Rec PacketSize 8192 bytes) Send timout 10000 ms\r\n"),
        std::string::npos)
        << text;
}

TEST_F(SettingsTest, EmptyDebugFileNameGetsTheDefault) {
    WriteUser("[Settings]\nDebugFileName=\n");
    // An empty name counts as a missing one: the default is used and also written over the empty
    // entry.
    EXPECT_EQ(Load().debugFileName, "ODV2_DEBUG.LOG");
    EXPECT_EQ(Stored("DebugFileName"), "ODV2_DEBUG.LOG");
}

TEST_F(SettingsTest, UsedUnitSelectsTheUnitTexts) {
    WriteUser("[Settings]\nUsedUnit=1\n");
    std::uint32_t unit = Load().usedUnit;
    EXPECT_EQ(unit, 1u);
    EXPECT_EQ(UnitText(UnitWord::KiloByte, unit), "KiB");
    EXPECT_EQ(UnitText(UnitWord::MegaBitRate, unit), "Mib/s");

    // With the file gone the unit falls back to 0, and the load writes that default into a new
    // file.
    std::filesystem::remove(m_store->userFile());
    unit = Load().usedUnit;
    EXPECT_EQ(unit, 0u);
    EXPECT_EQ(UnitText(UnitWord::KiloByte, unit), "kB");
    EXPECT_EQ(Stored("UsedUnit"), "0");
}

TEST_F(SettingsTest, ProfileThatCannotBeWrittenStillLoads) {
    // A plain file stands where the configuration folder should be, so no profile can be created
    // under it. Unlike withdrawn permissions, this also stops a privileged user.
    WriteFile(m_dir.file("blocker"), "x");
    ScopedEnv configHome("XDG_CONFIG_HOME", m_dir.file("blocker"));
    // Opened after the variable was changed; the fixture's m_store still points to the writable
    // folder and would not show the failure.
    auto store = SettingsStore::ForProfile(kProfileVendor, kProfileName);
    MainSettings settings;
    settings.rpcPort = 1500;
    LoadSettings(*store, settings, kExe);
    // The values from the caller and the defaults must survive a failed write, and the load must
    // not replace the blocking file.
    EXPECT_EQ(settings.rpcPort, 1500u);
    EXPECT_EQ(settings.tcpInactivityMs, 5000u);
    EXPECT_EQ(ReadFile(m_dir.file("blocker")), "x");
}

TEST_F(SettingsTest, MalformedProfileIsReadButLeftAsItIs) {
    const std::string content = "junk\n[Settings]\nTCPInactivity=2\n";
    WriteUser(content);
    EXPECT_EQ(Load().tcpInactivityMs, 2000u);
    // The line before the first section makes the file malformed. Its values are still used, but
    // the missing defaults are not added, so the whole text must be unchanged.
    EXPECT_EQ(ReadFile(m_store->userFile()), content);
}

TEST_F(SettingsTest, StartingModeAndLastSession) {
    EXPECT_FALSE(ReadStartingMode(*m_store));
    EXPECT_EQ(ReadLastSessionContext(*m_store), "");
    ASSERT_TRUE(SaveStartingMode(*m_store));
    EXPECT_EQ(Stored("StartingMode"), "1");
    EXPECT_TRUE(ReadStartingMode(*m_store));

    // Spaces and a comma in the path must come back intact, so it may not be split or trimmed as a
    // list.
    ASSERT_TRUE(SaveLastSessionContext(*m_store, "/home/u/My Contexts/a,b.odv"));
    EXPECT_EQ(ReadLastSessionContext(*m_store), "/home/u/My Contexts/a,b.odv");
    // Saving an empty path reads back the same as never having saved one, so it serves to clear
    // the entry.
    ASSERT_TRUE(SaveLastSessionContext(*m_store, ""));
    EXPECT_EQ(ReadLastSessionContext(*m_store), "");
}

// As the program loads them: the path it runs from is published for the Automation tool.
TEST_F(SettingsTest, RunningProgramPathIsPublished) {
    MainSettings settings;
    LoadSettings(*m_store, settings, platform::RunningProgramPath());
    // On Linux /proc/self/exe links to the running executable. Comparing with its canonical form
    // requires the published path to be absolute and free of symbolic links.
    EXPECT_EQ(Stored("ODV2Path"), std::filesystem::canonical("/proc/self/exe").string());
}

} // namespace
} // namespace ondara
