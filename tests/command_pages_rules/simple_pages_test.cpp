/*
 * Checks the rules behind the repeat, load-context, set-delay and launch pages, together with the
 * number and text helpers. A page is validated, stored into a zeroed record, read back as raw
 * bytes at fixed offsets, then loaded into a fresh page and compared. Validation gives a list of
 * message ids, empty for acceptable input, and is a separate call from storing. The launch tests
 * also use real files, which a fixture creates in a temporary folder before each of them.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/command_page_rules.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/command_pages_rules/record_bytes.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ondara {
namespace {

using test::Int32At;
using test::TextAt;
using Messages = std::vector<int>;

TEST(ControlValue, LeadingDecimalInteger) {
    EXPECT_EQ(ControlValue(""), 0);
    EXPECT_EQ(ControlValue("abc"), 0);
    EXPECT_EQ(ControlValue("42"), 42);
    // Leading blanks and a plus sign are accepted, and reading stops at the first character that
    // is no digit.
    EXPECT_EQ(ControlValue("  +17x"), 17);
    EXPECT_EQ(ControlValue("-5"), -5);
    EXPECT_EQ(ControlValue("0012"), 12);
    // Too large a number is held at the 32-bit maximum instead of wrapping round.
    EXPECT_EQ(ControlValue("99999999999999999999"), 2147483647);
}

TEST(ParseDscp, OneOrTwoHexDigits) {
    EXPECT_EQ(ParseDscp(""), -1);
    EXPECT_EQ(ParseDscp("00"), 0);
    // 2 * 16 + 14 = 46, in either letter case.
    EXPECT_EQ(ParseDscp("2e"), 46);
    EXPECT_EQ(ParseDscp("2E"), 46);
    EXPECT_EQ(ParseDscp("F"), 15);
    // Two digits are the sole upper bound, so results run from 0 to 255 and -1 is free to mean
    // unreadable input.
    EXPECT_EQ(ParseDscp("FF"), 255);
    EXPECT_EQ(ParseDscp("1G"), -1);
    EXPECT_EQ(ParseDscp("100"), -1);
}

TEST(RepeatPage, CounterAboveZero) {
    RepeatPage page;
    EXPECT_EQ(page.counter, "1");
    EXPECT_EQ(ValidateRepeat(page), Messages{});
    page.counter = "";
    // An empty counter reads as 0, so it gets the same message as a typed 0.
    EXPECT_EQ(ValidateRepeat(page), Messages{kStrCounterAboveZero});
    page.counter = "0";
    EXPECT_EQ(ValidateRepeat(page), Messages{kStrCounterAboveZero});
    page.counter = "250";
    CommandRecord record = test::Zeroed();
    StoreRepeat(page, record);
    EXPECT_EQ(Int32At(record, 4), 250);
    EXPECT_TRUE(test::ZeroFrom(record, 8));

    RepeatPage loaded;
    LoadRepeat(record, loaded);
    EXPECT_EQ(loaded.counter, "250");
    // Validation refuses a count of 0, so loading does not show a stored one and the page keeps
    // its initial "1".
    record.message.params.repeat.count = 0;
    RepeatPage kept;
    LoadRepeat(record, kept);
    EXPECT_EQ(kept.counter, "1");
}

TEST(LoadContextPage, ChecksAndArm) {
    LoadContextPage page;
    EXPECT_TRUE(page.newContext);
    EXPECT_FALSE(ContextFileControlsEnabled(page));
    // A new context stores flag 1 and no path, whatever the disabled edit holds.
    page.path = "/ignored.ctx";
    EXPECT_EQ(ValidateLoadContext(page), Messages{});
    CommandRecord record = test::Zeroed();
    StoreLoadContext(page, record);
    // The flag sits at offset 4, right after the type, and the path begins at 8. Zeros from 8 on
    // prove that "/ignored.ctx" was not written.
    EXPECT_EQ(Int32At(record, 4), 1);
    EXPECT_TRUE(test::ZeroFrom(record, 8));

    page.newContext = false;
    EXPECT_TRUE(ContextFileControlsEnabled(page));
    page.path = "";
    // No second message: the extension check needs a text.
    EXPECT_EQ(ValidateLoadContext(page), Messages{kStrContextFileMissing});
    // The end of the text decides: a dot in a folder name or an earlier .ctx does not help. Case
    // matters in part, since .ctx and .Ctx pass below but .CTX is refused.
    for (const char* path : {"/ctx/a.txt", "/ctx/a.CTX", "/ctx.d/noext", "a.ctx.bak"}) {
        page.path = path;
        EXPECT_EQ(ValidateLoadContext(page), Messages{kStrContextExtension}) << path;
    }
    for (const char* path : {"/ctx/a.ctx", "/ctx/a.Ctx", "b.ctx"}) {
        page.path = path;
        EXPECT_EQ(ValidateLoadContext(page), Messages{}) << path;
    }
    page.path = "/ctx/a.Ctx";
    record = test::Zeroed();
    StoreLoadContext(page, record);
    EXPECT_EQ(Int32At(record, 4), 0);
    EXPECT_EQ(TextAt(record, 8), "/ctx/a.Ctx");

    LoadContextPage loaded;
    LoadLoadContext(record, loaded);
    EXPECT_EQ(loaded, page);

    // A path of the full 255 characters has its zero in the pad byte.
    page.path = "/" + std::string(250, 'p') + ".ctx";
    ASSERT_EQ(page.path.size(), 255u);
    record = test::Zeroed();
    // The pad byte is soiled first, so the zero at 263 (8 + 255) must come from the store and not
    // from the cleared record.
    record.message.params.loadContext.pad0 = 0x55;
    StoreLoadContext(page, record);
    EXPECT_EQ(TextAt(record, 8), page.path);
    EXPECT_EQ(test::ByteAt(record, 263), 0);

    // Any other flag leaves the page as it was.
    record.message.params.loadContext.newContext = 7;
    LoadContextPage untouched;
    LoadLoadContext(record, untouched);
    EXPECT_EQ(untouched, LoadContextPage{});
}

TEST(SetDelayPage, OneValueStoredTheRefreshShownFirst) {
    SetDelayPage page;
    EXPECT_TRUE(page.refreshSelected);
    EXPECT_EQ(ValidateSetDelay(page), Messages{kStrRefreshRange});
    page.refresh = "61";
    EXPECT_EQ(ValidateSetDelay(page), Messages{kStrRefreshRange});
    page.refresh = "5";
    page.sampling = "99";
    EXPECT_EQ(ValidateSetDelay(page), Messages{}) << "the unselected value is not checked";
    CommandRecord record = test::Zeroed();
    // The unselected value is stored as 0, so the "99" typed for sampling is dropped. Loading
    // relies on this to tell which of the two was chosen.
    StoreSetDelay(page, record);
    EXPECT_EQ(Int32At(record, 4), 5);
    EXPECT_EQ(Int32At(record, 8), 0);

    page.refreshSelected = false;
    EXPECT_EQ(ValidateSetDelay(page), Messages{kStrSamplingRange});
    page.sampling = "60";
    record = test::Zeroed();
    StoreSetDelay(page, record);
    EXPECT_EQ(Int32At(record, 4), 0);
    EXPECT_EQ(Int32At(record, 8), 60);

    // With both values set the refresh wins and the sampling stays empty. Sampling is selected
    // when the refresh is 0 and the sampling is not; two zeros leave the page at its defaults.
    record.message.params.specific = {10, 20};
    SetDelayPage loaded;
    LoadSetDelay(record, loaded);
    EXPECT_TRUE(loaded.refreshSelected);
    EXPECT_EQ(loaded.refresh, "10");
    EXPECT_EQ(loaded.sampling, "");
    record.message.params.specific = {0, 20};
    SetDelayPage sampling;
    LoadSetDelay(record, sampling);
    EXPECT_FALSE(sampling.refreshSelected);
    EXPECT_EQ(sampling.sampling, "20");
    record.message.params.specific = {0, 0};
    SetDelayPage none;
    LoadSetDelay(record, none);
    EXPECT_EQ(none, SetDelayPage{});
}

// Gives each launch test an executable script whose name has blanks and a plain text file. The
// .exe name on the text file shows that the execute permission decides, not the extension.
class LaunchPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = m_dir.file("tool with blank");
        test::WriteFile(m_program, "#!/bin/sh\nexit 0\n");
        // Without the execute bit the script would be refused like the text file. A fatal failure
        // in SetUp keeps the test body from running on a half-made folder.
        ASSERT_EQ(::chmod(m_program.c_str(), 0755), 0);
        m_text = m_dir.file("notes.exe");
        test::WriteFile(m_text, "not a program");
    }

    test::TempDir m_dir;
    std::string m_program;
    std::string m_text;
};

TEST_F(LaunchPageTest, AProgramFollowedByItsArguments) {
    // The search path is passed in, so the results do not hang on the PATH of the machine, though
    // env must exist in /usr/bin.
    const std::string path = "/usr/bin:" + m_dir.path();
    auto check = [&](const std::string& line) { return ValidateLaunch(LaunchPage{line}, path); };
    EXPECT_EQ(check(""), Messages{kStrCommandLineMissing});
    EXPECT_EQ(check("   "), Messages{kStrCommandLineMissing});
    EXPECT_EQ(check(m_text), Messages{kStrApplicationExtension}) << "a file that is not executable";
    EXPECT_EQ(check(m_dir.path()), Messages{kStrApplicationExtension}) << "a folder";
    EXPECT_EQ(check("/no/such/program --x"), Messages{kStrApplicationExtension});
    EXPECT_EQ(check("no-such-program-here"), Messages{kStrApplicationExtension});
    // The quotes keep the blanks inside the program name; without them the name would end at
    // "tool".
    EXPECT_EQ(check(QuotedProgramPath(m_program) + " -a \"b c\""), Messages{});
    EXPECT_EQ(check("\"tool with blank\" arg"), Messages{}) << "a name found in the search path";
    EXPECT_EQ(check("env A=1 true"), Messages{});
    // The current folder (an empty entry) is never searched.
    EXPECT_EQ(ValidateLaunch(LaunchPage{"\"tool with blank\""}, ":/usr/bin"),
              Messages{kStrApplicationExtension});
    EXPECT_EQ(QuotedProgramPath("/bin/true"), "/bin/true");
    EXPECT_EQ(QuotedProgramPath("/a b/c"), "\"/a b/c\"");
}

TEST_F(LaunchPageTest, CommandLineArm) {
    LaunchPage page{"/bin/echo hello"};
    CommandRecord record = test::Zeroed();
    StoreLaunch(page, record);
    EXPECT_EQ(TextAt(record, 4), "/bin/echo hello");
    EXPECT_TRUE(test::ZeroFrom(record, 4 + page.commandLine.size()));
    LaunchPage loaded;
    LoadLaunch(record, loaded);
    EXPECT_EQ(loaded, page);
    // A line of the full 255 characters has its zero just past the arm.
    page.commandLine = "/bin/echo " + std::string(245, 'x');
    ASSERT_EQ(page.commandLine.size(), 255u);
    record = test::Zeroed();
    // The line starts at 4, so 255 characters end at 258 and the terminator falls on 259.
    reinterpret_cast<char*>(&record)[259] = 0x55;
    StoreLaunch(page, record);
    EXPECT_EQ(TextAt(record, 4), page.commandLine);
    EXPECT_EQ(test::ByteAt(record, 259), 0);
    // A longer text never spills further.
    page.commandLine += "yyyy";
    record = test::Zeroed();
    StoreLaunch(page, record);
    // 259 characters are cut to 255, which leaves byte 259 as the terminator again.
    EXPECT_EQ(TextAt(record, 4).size(), 255u);
    EXPECT_TRUE(test::ZeroFrom(record, 259));
}

TEST(WriteArmText, CutsAtACharacterAndStaysInTheMessage) {
    CommandRecord record = test::Zeroed();
    // The text has five bytes, as the accented letter takes two. A limit of 4 drops just the z; a
    // limit of 3 would split the letter, so it goes too and "ab" is left.
    WriteArmText(record, 8, 4, "ab\xC3\xA9z");
    EXPECT_EQ(TextAt(record, 8), "ab\xC3\xA9");
    CommandRecord cut = test::Zeroed();
    WriteArmText(cut, 8, 3, "ab\xC3\xA9z");
    EXPECT_EQ(TextAt(cut, 8), "ab");
    // Byte 10 is where half a letter would have been left behind.
    EXPECT_TRUE(test::ZeroFrom(cut, 10));
    // A field that would pass the end of the message is not written at all.
    CommandRecord outside = test::Zeroed();
    WriteArmText(outside, 600, 10, "overflow");
    // The whole record is examined, not the message alone, because an overrun would land in the
    // fields behind the message.
    EXPECT_TRUE(test::ZeroFrom(outside, 0, sizeof(CommandRecord)));
    EXPECT_EQ(ReadArmText(outside, 600, 10), "");
}

} // namespace
} // namespace ondara
