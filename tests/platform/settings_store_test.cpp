/*
 * Checks a settings store backed by two INI files, one the user's and writable, the other the
 * machine's and only read. Most tests put raw text into a file, work on it through a SettingsStore
 * and then look at the answers or at the bytes on disk; a few go through ForProfile and the XDG
 * variables instead. Single-value reads answer with an optional that is empty for a missing or
 * unusable value, while writes and Remove answer with a bool. A store picks up another writer's
 * changes through Sync.
 */
#include "platform/settings_store.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// The helpers only build paths and create no file. Store() returns a new object on each call,
// which lets one test hold several stores on the same pair of files.
class SettingsStoreTest : public ::testing::Test {
protected:
    std::string UserFile() const { return m_dir.file("user.ini"); }
    std::string MachineFile() const { return m_dir.file("machine.ini"); }
    SettingsStore Store() const { return SettingsStore(UserFile(), MachineFile()); }

    TempDir m_dir;
};

TEST(SettingsStorePaths, FollowTheXdgVariables) {
    struct Case {
        std::optional<std::string> configHome;
        std::optional<std::string> configDirs;
        std::string user;
        std::string machine;
    };
    // Unset and empty variables both fall back to the defaults, /h/.config and /etc/xdg. Relative
    // paths are skipped: relative::/abs holds a relative, an empty and an absolute entry, and /abs
    // is taken. Of two absolute entries the first one counts.
    const Case cases[] = {
        {"/cfg", "/sys1:/sys2", "/cfg/V/P.ini", "/sys1/V/P.ini"},
        {std::nullopt, std::nullopt, "/h/.config/V/P.ini", "/etc/xdg/V/P.ini"},
        {"", "", "/h/.config/V/P.ini", "/etc/xdg/V/P.ini"},
        {"relative", "relative::/abs", "/h/.config/V/P.ini", "/abs/V/P.ini"},
    };
    for (const Case& c : cases) {
        // HOME is pinned so that the fallback rows give /h/.config whoever runs the test.
        ScopedEnv home("HOME", "/h");
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv configDirs("XDG_CONFIG_DIRS", c.configDirs);
        auto store = SettingsStore::ForProfile("V", "P");
        EXPECT_EQ(store->userFile(), c.user);
        EXPECT_EQ(store->machineFile(), c.machine);
    }
}

TEST_F(SettingsStoreTest, ReadsDwordsAsTheRegistryHoldsThem) {
    WriteFile(UserFile(), "[Settings]\n"
                          "Dec=5\nHex=0x1F\nUpperHex=0X10\nSpaced=\" 7 \"\nZero=0\nMax=4294967294\n"
                          "MinusOne=-1\nAllOnes=4294967295\nHexAllOnes=0xFFFFFFFF\nTooBig=4294967296\n"
                          "Negative=-5\nPlus=+5\nWord=abc\nTrailing=12abc\nEmpty=\nBareHex=0x\n"
                          "List=\"1,2\"\n");
    struct Case {
        const char* name;
        std::optional<std::uint32_t> expected;
    };
    // 4294967294 is the largest value that can be read; 4294967295, its hex form and -1, which is
    // the same 32 bits, all read as absent. Blanks around a number are accepted, but a sign,
    // trailing letters, a bare 0x or a list void the whole value: 12abc does not read as 12.
    const Case cases[] = {
        {"Dec", 5u},          {"Hex", 31u},     {"UpperHex", 16u}, {"Spaced", 7u},     {"Zero", 0u},
        {"Max", 4294967294u}, {"MinusOne", {}}, {"AllOnes", {}},   {"HexAllOnes", {}}, {"TooBig", {}},
        {"Negative", {}},     {"Plus", {}},     {"Word", {}},      {"Trailing", {}},   {"Empty", {}},
        {"BareHex", {}},      {"List", {}},     {"Absent", {}},
    };
    SettingsStore store = Store();
    for (const Case& c : cases) {
        EXPECT_EQ(store.ReadDword("Settings", c.name), c.expected) << c.name;
    }
}

TEST_F(SettingsStoreTest, FindsNamesWithoutCaseAndKeepsTheirSpelling) {
    WriteFile(UserFile(), "[settings]\nRPCPORT=1500\nAutomatonPath=/opt/tool\n");
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadDword("Settings", "RPCPort"), 1500u);
    EXPECT_EQ(store.ReadString("SETTINGS", "AUTOMATONPATH"), "/opt/tool");

    // The write has to find the existing key without regard to case and replace its value under
    // the file's spelling. Adding a second key RPCPort or a second section [Settings] would leave
    // two entries that match the same lookup.
    ASSERT_TRUE(store.WriteDword("Settings", "RPCPort", 2000));
    const std::string text = ReadFile(UserFile());
    EXPECT_NE(text.find("[settings]"), std::string::npos) << text;
    EXPECT_NE(text.find("RPCPORT=2000"), std::string::npos) << text;
    EXPECT_EQ(text.find("RPCPort"), std::string::npos) << text;
    EXPECT_EQ(text.find("[Settings]"), std::string::npos) << text;
    // The expected order is alphabetical, not that of the hand-written text, where RPCPORT came
    // first.
    EXPECT_EQ(store.ValueNames("Settings"), (std::vector<std::string>{"AutomatonPath", "RPCPORT"}));
}

TEST_F(SettingsStoreTest, TextsRoundTripThroughTheFile) {
    // These texts hold characters that an INI file may treat specially: commas, a leading @,
    // quotes, separators, outer blanks and non-ASCII letters. The last one is empty and must come
    // back as an empty string, not as nullopt.
    const std::string texts[] = {"/opt/a,b/c d", "a, b",       "@at",   "\"quoted\"",
                                 "x=y;z",        "  padded  ", "Zoë/ß", ""};
    {
        // The writer is gone before the reader is made, so the reader has just the file to go by.
        // Both loops count from 0, which ties T0 to the first text and T7 to the last.
        SettingsStore writer = Store();
        int i = 0;
        for (const std::string& text : texts) {
            ASSERT_TRUE(writer.WriteString("LastSession", "T" + std::to_string(i++), text));
        }
    }
    SettingsStore reader = Store();
    int i = 0;
    for (const std::string& text : texts) {
        EXPECT_EQ(reader.ReadString("LastSession", "T" + std::to_string(i++)), text);
    }
    EXPECT_EQ(reader.ReadString("LastSession", "Missing"), std::nullopt);
    EXPECT_EQ(reader.ReadString("NoSuchSection", "T0"), std::nullopt);
}

TEST_F(SettingsStoreTest, ProfileKeyValuesLiveInTheGeneralGroup) {
    WriteFile(MachineFile(), "[General]\nautomatonpath=/usr/lib/tool\n[Settings]\nOther=1\n");
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadMachineString("", "AUTOMATONPATH"), "/usr/lib/tool");
    // An empty section name addresses [General]. The size of 1 shows that Other from [Settings] is
    // not mixed in.
    ASSERT_EQ(store.MachineValues("").size(), 1u);
    EXPECT_EQ(store.MachineValues("")[0].name, "automatonpath");
    // The machine file is never the user's: the user scope does not see it and writes leave it alone.
    EXPECT_EQ(store.ReadString("", "AUTOMATONPATH"), std::nullopt);
    ASSERT_TRUE(store.WriteString("", "Top", "1"));
    EXPECT_NE(ReadFile(UserFile()).find("[General]\nTop=1"), std::string::npos) << ReadFile(UserFile());
    EXPECT_EQ(ReadFile(MachineFile()), "[General]\nautomatonpath=/usr/lib/tool\n[Settings]\nOther=1\n");
}

TEST_F(SettingsStoreTest, SeesWhatAnotherWriterPutOnDisk) {
    SettingsStore mine = Store();
    SettingsStore other = Store();
    // Both stores exist before the first write, so mine calls Sync before it expects the 1200
    // written by other. The spelling rpcport must hit the same entry as RPCPort.
    ASSERT_TRUE(mine.WriteDword("Settings", "RPCPort", 1003));
    ASSERT_TRUE(other.WriteDword("Settings", "rpcport", 1200));
    mine.Sync();
    EXPECT_EQ(mine.ReadDword("Settings", "RPCPort"), 1200u);

    // Replaces the file without going through either store. other does not call Sync before its
    // next write, so that write starts from a store that last wrote 1200.
    WriteFile(UserFile(), "[Settings]\nRPCPort=1300\nUsedUnit=1\n");
    mine.Sync();
    EXPECT_EQ(mine.ReadDword("Settings", "RPCPort"), 1300u);
    // A write merges with what the file holds now.
    ASSERT_TRUE(other.WriteDword("Settings", "StartingMode", 1));
    EXPECT_EQ(mine.ReadDword("Settings", "UsedUnit"), 1u);
    EXPECT_EQ(mine.ReadDword("Settings", "RPCPort"), 1300u);
}

TEST_F(SettingsStoreTest, RemovesUnderAnySpelling) {
    WriteFile(UserFile(), "[Settings]\nStartingMode=1\nKeep=2\n");
    SettingsStore store = Store();
    EXPECT_TRUE(store.Remove("settings", "STARTINGMODE"));
    EXPECT_EQ(store.ReadDword("Settings", "StartingMode"), std::nullopt);
    EXPECT_EQ(store.ReadDword("Settings", "Keep"), 2u);
    // Removing a name that is already gone counts as success.
    EXPECT_TRUE(store.Remove("Settings", "StartingMode"));
}

TEST_F(SettingsStoreTest, WriteThatCannotReachTheDiskFails) {
    // A regular file where the folder should be: fails for root too.
    WriteFile(m_dir.file("blocker"), "x");
    ScopedEnv configHome("XDG_CONFIG_HOME", m_dir.file("blocker"));
    auto store = SettingsStore::ForProfile("Corvane", "OndaraV2Darivovi");
    EXPECT_FALSE(store->WriteDword("Settings", "RPCPort", 1003));
    EXPECT_FALSE(store->WriteString("Settings", "ODV2Path", "/x"));
    // A failed write must not leave its value behind in memory: the answer is nullopt, not 1003.
    EXPECT_EQ(store->ReadDword("Settings", "RPCPort"), std::nullopt);
    EXPECT_EQ(ReadFile(m_dir.file("blocker")), "x");
}

TEST_F(SettingsStoreTest, MalformedFileIsNeverRewritten) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal, so the text with \0 between x and y is
    // passed whole instead of ending at x. A # note and a byte order mark count as malformed here,
    // just like a broken section header or a line without a key.
    const std::string contents[] = {
        "junk line\n[Settings]\nRPCPort=1500\nBare\n"s,
        "[Settings\nRPCPort=1500\n"s,
        "[Settings]\nRPCPort=1500\n\xff\xfe\x01garbage=3\n"s,
        "[Settings]\nRPCPort=1500\nAUTOMATONPATH=/opt/caf\xe9\n"s,
        "[Settings]\nRPCPort=1500\nA=x\0y\n"s,
        "# note\n[Settings]\nRPCPort=1500\n"s,
        "[Settings]x\nRPCPort=1500\n"s,
        "[Settings]\nRPCPort=1500\n=7\n"s,
        "[Settings]\nRPCPort=1500\n[]\nB=1\n"s,
        "\xef\xbb\xbf[Settings]\nRPCPort=1500\n"s,
    };
    for (const std::string& content : contents) {
        WriteFile(UserFile(), content);
        SettingsStore store = Store();
        EXPECT_FALSE(store.WriteDword("Settings", "UsedUnit", 1)) << content;
        EXPECT_FALSE(store.Remove("Settings", "RPCPort")) << content;
        EXPECT_EQ(ReadFile(UserFile()), content);
    }
}

TEST_F(SettingsStoreTest, HandWrittenFilesThatParseCleanlyStayWritable) {
    // Accepted are ; notes, empty lines, blanks around sections, keys and values, CRLF line ends,
    // a backslash that continues a value on the next line, and quoted numbers.
    const char* const contents[] = {
        "; note\n\n  [Settings]  \n RPCPort = 1500 \n",
        "[Settings]\r\nRPCPort=1500\r\nPath=/a \\\r\n b\r\n",
        "[General]\nTop=1\n[Settings]\nRPCPort=\"1500\"\n",
    };
    for (const char* content : contents) {
        WriteFile(UserFile(), content);
        SettingsStore store = Store();
        EXPECT_TRUE(store.WriteDword("Settings", "UsedUnit", 1)) << content;
        EXPECT_EQ(store.ReadDword("Settings", "RPCPort"), 1500u) << content;
        EXPECT_EQ(store.ReadDword("Settings", "UsedUnit"), 1u) << content;
    }
}

TEST_F(SettingsStoreTest, CreatesTheFolderOfANewProfile) {
    // The test makes neither fresh nor the Corvane folder below it, so both have to come from the
    // store.
    ScopedEnv configHome("XDG_CONFIG_HOME", m_dir.file("fresh"));
    auto store = SettingsStore::ForProfile("Corvane", "OndaraV2Darivovi");
    ASSERT_TRUE(store->WriteDword("Settings", "DebugLevel", 1));
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.file("fresh/Corvane/OndaraV2Darivovi.ini")));
    EXPECT_EQ(store->ReadDword("Settings", "DebugLevel"), 1u);
}

// A FIFO would hold the start in its open, /dev/zero would fill the memory, a huge file would
// take long to parse: none is read, none is rewritten, and the refusal is told once.
TEST_F(SettingsStoreTest, FilesThatAreNoPlainSmallFileAreNeitherReadNorRewritten) {
    struct Case {
        const char* what;
        // A failing ASSERT_EQ inside make returns from the lambda alone; the loop goes on to its
        // own lstat check.
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero",
         [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"link to a kernel file",
         [](const std::string& path) { ASSERT_EQ(::symlink("/proc/self/status", path.c_str()), 0); }},
        {"2 GB sparse file",
         [](const std::string& path) {
             WriteFile(path, "[Settings]\nRPCPort=1500\n");
             // truncate extends the file to 2147483648 bytes without writing them, so a valid
             // beginning is followed by a hole.
             ASSERT_EQ(::truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
         }},
        {"1 MB file",
         [](const std::string& path) {
             // 1 << 20 is 1048576, and the 24 bytes in front bring the file to 1048600.
             WriteFile(path, "[Settings]\nRPCPort=1500\n" + std::string(1 << 20, ';'));
         }},
    };
    for (const Case& c : cases) {
        // remove deletes a link itself and not its target, and finding no file on the first round
        // is no error.
        std::filesystem::remove(UserFile());
        c.make(UserFile());
        struct stat before {};
        // lstat describes the link rather than its target, so a link replaced by a regular file
        // would show in the inode and mode compared below.
        ASSERT_EQ(::lstat(UserFile().c_str(), &before), 0) << c.what;
        SettingsStore store = Store();
        EXPECT_FALSE(store.TakeUserFileRefusal()) << c.what; // nothing read yet
        EXPECT_EQ(store.ReadDword("Settings", "RPCPort"), std::nullopt) << c.what;
        EXPECT_TRUE(store.Values("Settings").empty()) << c.what;
        EXPECT_FALSE(store.WriteDword("Settings", "RPCPort", 1600)) << c.what;
        EXPECT_FALSE(store.Remove("Settings", "RPCPort")) << c.what;
        // Four refused operations leave a single refusal to collect, and taking it clears it.
        EXPECT_TRUE(store.TakeUserFileRefusal()) << c.what;
        EXPECT_FALSE(store.TakeUserFileRefusal()) << c.what; // told once
        struct stat after {};
        ASSERT_EQ(::lstat(UserFile().c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.what;
    }
    // Just below 1 MB is read as usual.
    std::filesystem::remove(UserFile());
    // 1000000 fillers plus 24 bytes make 1000024, below 1048576. The fillers form one long ; note,
    // so the file still parses.
    WriteFile(UserFile(), "[Settings]\nRPCPort=1500\n" + std::string(1000 * 1000, ';'));
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadDword("Settings", "RPCPort"), 1500u);
    EXPECT_FALSE(store.TakeUserFileRefusal());
}

TEST_F(SettingsStoreTest, AMachineFileThatIsNoPlainFileIsNotRead) {
    // Nothing opens this FIFO for writing, so a blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(MachineFile().c_str(), 0600), 0);
    SettingsStore store = Store();
    EXPECT_EQ(store.ReadMachineString("", "AUTOMATONPATH"), std::nullopt);
    EXPECT_TRUE(store.MachineValues("").empty());
    EXPECT_FALSE(store.TakeUserFileRefusal()); // the user file is fine (missing)
}

} // namespace
} // namespace ondara::platform
