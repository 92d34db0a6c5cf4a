/*
 * Checks how a help key leads to a page of the user guide and what is reported when it doesn't.
 * The index is a text of name=value lines that maps keys to pages and carries the fingerprint of
 * the guide it was made for. The lookup tests place a guide and an index in a temporary directory
 * and go from an empty directory to a matching pair and then to a replaced guide, expecting the
 * matching code each time. The last test covers the path and the missing-page text of the
 * information page.
 */
#include "main_program/help/help_codes.h"
#include "main_program/help/help_index.h"
#include "main_program/help/help_keys.h"
#include "main_program/main_window/info_window_rules.h"
#include "main_program/resources/strings.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace ondara {
namespace {

HelpIndex SampleIndex(const std::string& fingerprint) {
    HelpIndex index;
    index.guide = kHelpFileName;
    index.fingerprint = fingerprint;
    index.pages = 30;
    // The pages are chosen around the count of 30: one inside, one on the last page and one just
    // past it.
    index.keyPages = {{"HELP-MENU", 5}, {"HELP-THROUGHPUT", 30}, {"HELP-FILEDOWNLOADING", 31}};
    return index;
}

TEST(HelpIndexText, RoundTripsAndRefusesWhatItDoesNotKnow) {
    const HelpIndex index = SampleIndex(std::string(64, 'a'));
    const std::optional<HelpIndex> back = ParseHelpIndex(FormatHelpIndex(index));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fingerprint, index.fingerprint);
    EXPECT_EQ(back->pages, 30);
    EXPECT_EQ(back->keyPages, index.keyPages);

    const std::string good = FormatHelpIndex(index);
    const char* bad[] = {
        "",                           // nothing
        "Pages=3\nHELP-MENU=1\n",     // no fingerprint
        "Fingerprint=abc\nPages=3\n", // short fingerprint
        "just a line\n",              // not name=value
        "Pages=x\n",                  // page count not a number
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseHelpIndex(text)) << text;
    }
    // The bad line is added to a text that parses, so only that line can cause the refusal.
    EXPECT_FALSE(ParseHelpIndex(good + "HELP-MENU=-2\n"));
    EXPECT_FALSE(ParseHelpIndex(good + "HELP-MENU=\n"));
    // Carriage returns, blank lines and lines starting with # are skipped, so an index edited by
    // hand still parses.
    EXPECT_TRUE(ParseHelpIndex(good + "\r\n# a comment\r\n"));
}

TEST(HelpIndexText, KeysAreFoundWithoutCaseAndOnlyOnTheGuidesPages) {
    const HelpIndex index = SampleIndex(std::string(64, 'b'));
    EXPECT_EQ(PageOfKey(index, "HELP-MENU"), 5);
    EXPECT_EQ(PageOfKey(index, "help-menu"), 5);
    EXPECT_EQ(PageOfKey(index, "HELP-THROUGHPUT"), 30);
    EXPECT_FALSE(PageOfKey(index, "HELP-FILEDOWNLOADING")); // page 31 of 30
    EXPECT_FALSE(PageOfKey(index, "HELP-NONE"));
}

TEST(HelpCodes, NamesStringsAndTexts) {
    // Codes 1 to 7 have the string 10 + code, so code 3 gives 13. Codes without a string of their
    // own, such as 0, 8 and -1, give -1.
    const struct {
        int code;
        const char* name;
        int stringId;
    } table[] = {
        {0, "EHP_NO_ERROR", -1},
        {1, "EHP_REGISTRY_ENTRY_INVALID", 11},
        {2, "EHP_REGISTRY_KEY_NOT_FOUND", 12},
        {3, "EHP_FILE_NOT_FOUND", 13},
        {4, "EHP_FILE_INVALID", 14},
        {5, "EHP_INDEX_INVALID", 15},
        {6, "EHP_ACROREAD_ERROR", 16},
        {7, "EHP_ACROREAD_NOTINSTALLED", 17},
        {8, "UnKnown error", -1},
        {-1, "UnKnown error", -1},
    };
    for (const auto& row : table) {
        EXPECT_STREQ(HelpCodeName(row.code), row.name);
        EXPECT_EQ(HelpErrorStringId(row.code), row.stringId);
        if (row.stringId > 0) {
            EXPECT_FALSE(std::string(LoadString(row.stringId)).empty()) << row.stringId;
        }
    }
    EXPECT_EQ(HelpErrorText(3, "HELP-MENU"),
              "Ondara V2's help isn't available. The help file was not found in the "
              "starting directory of Ondara V2.");
    EXPECT_NE(HelpErrorText(5, "HELP-THROUGHPUT").find("[HELP-THROUGHPUT]"), std::string::npos);
    // A code outside the table still gives a usable text, built with the fallback name.
    EXPECT_NE(HelpErrorText(9, "HELP-MENU").find("UnKnown error"), std::string::npos);
}

class HelpLookup : public ::testing::Test {
protected:
    void WriteGuide(const std::string& bytes) { test::WriteFile(GuidePath(dir.path()), bytes); }
    void WriteIndex(const HelpIndex& index) {
        test::WriteFile(IndexPath(dir.path()), FormatHelpIndex(index));
    }
    test::TempDir dir;
};

TEST_F(HelpLookup, EachFailureHasItsCode) {
    EXPECT_EQ(CheckHelpReady(dir.path()), kHelpFileNotFound);

    WriteGuide("%PDF-1.4 the guide");
    // This check looks at the guide alone; the absent index only shows up when a page is asked
    // for.
    EXPECT_EQ(CheckHelpReady(dir.path()), kHelpNoError);
    EXPECT_EQ(GetHelpPage(dir.path(), "HELP-MENU").code, kHelpParametersInvalid); // no index

    test::WriteFile(IndexPath(dir.path()), "garbage");
    EXPECT_EQ(GetHelpPage(dir.path(), "HELP-MENU").code, kHelpParametersInvalid);

    // The fingerprint is computed from the guide on disk, so the guide has to be written first.
    WriteIndex(SampleIndex(FileFingerprint(GuidePath(dir.path()))));
    const HelpPageLookup found = GetHelpPage(dir.path(), "HELP-MENU");
    EXPECT_EQ(found.code, kHelpNoError);
    EXPECT_EQ(found.page, 5);
    EXPECT_EQ(found.guidePath, dir.path() + "/Ondara V2 Vareveze User Guide.pdf");
    EXPECT_EQ(GetHelpPage(dir.path(), "HELP-UNITARYPARAM").code, kHelpIndexInvalid);

    // The index still lists the key, but its fingerprint belongs to the previous guide, so its
    // page numbers no longer count.
    WriteGuide("%PDF-1.4 another guide");
    EXPECT_EQ(GetHelpPage(dir.path(), "HELP-MENU").code, kHelpFileInvalid);
}

TEST(InfoPage, LiesBesideTheProgram) {
    EXPECT_EQ(InfoPagePath("/opt/ondara/bin/OndaraV2"), "/opt/ondara/bin/AutomationToolInfo.html");
    // A program directly under the root keeps the slash, and a bare program name gives a bare file
    // name.
    EXPECT_EQ(InfoPagePath("/OndaraV2"), "/AutomationToolInfo.html");
    EXPECT_EQ(InfoPagePath("OndaraV2"), "AutomationToolInfo.html");
    // The path is inserted into HTML, so its angle brackets must be escaped.
    EXPECT_NE(MissingInfoPageText("/a/<b>.html").find("/a/&lt;b&gt;.html"), std::string::npos);
}

} // namespace
} // namespace ondara
