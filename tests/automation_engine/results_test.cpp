/*
 * Checks how a command result becomes a line of text, how lines become a results file, and how
 * that file is named and saved. Results are made by hand and joined with a CommandRecord and a
 * context to give the expected text. A ResultsList takes the time of a line from the clock
 * function given to it, so the file tests pass fixed clocks and can compare the output exactly.
 * Tests that show local time set TZ first, because the conversion follows the process's time zone.
 */
#include "automation/engine/automation_strings.h"
#include "automation/engine/results_file.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ondara {
namespace {

using test::Record;

CommandResult Result(const char* severity, const char* text) {
    CommandResult result{};
    CopyText(result.severity, severity);
    CopyText(result.text, text);
    return result;
}

TEST(ResultLineText, Table) {
    const RepeatPosition second{2, 5};
    // The END REPEAT case expects 02/04 from this position: the pass number has already moved on
    // to 3 when the line is made, so the text shows one less.
    const RepeatPosition outer{3, 4};
    const CommandRecord repeat = Record(kSenderPart, 4);
    const CommandRecord endRepeat = Record(kReceiverPart, 17);
    const CommandRecord load = Record(kSenderPart, 2);
    const CommandRecord wait = Record(kReceiverPart, 30);
    const CommandRecord stop = Record(kSenderPart, 10);
    // A successful REPEAT, END REPEAT or continuous-run WAIT shows a fixed text in place of its
    // own, so the "x" of the WAIT case disappears. A step run keeps the WAIT text, and severity 1
    // keeps the REPEAT text. Records are held by pointer because a result without one is also a
    // case.
    const struct {
        const char* name;
        const CommandRecord* record;
        CommandResult result;
        ResultContext context;
        const char* text;
    } cases[] = {
        {"repeat", &repeat, Result("0", ""), {}, "REPEAT: Instruction executed"},
        {"inside a loop",
         &stop,
         Result("0", "Command successful"),
         {&second},
         "(Repeat - 02/05) STOP ALL CONNECTIONS: Command successful"},
        {"end repeat shows the pass just ended",
         &endRepeat,
         Result("0", ""),
         {&outer},
         "(Repeat - 02/04) END REPEAT: Instruction executed"},
        {"no prefix while closing",
         &stop,
         Result("0", "Command successful"),
         {&second, true},
         "STOP ALL CONNECTIONS: Command successful"},
        {"keyword with colon",
         &load,
         Result("2", "Error: can't load"),
         {},
         "LOAD CONTEXT: Error: can't load"},
        {"failed repeat shows its text", &repeat, Result("1", "odd"), {}, "REPEAT: odd"},
        {"wait in a continuous run",
         &wait,
         Result("0", "x"),
         {nullptr, false, 2},
         "WAIT: Instruction executed"},
        {"wait in a step run",
         &wait,
         Result("0", "Wait not executed"),
         {nullptr, false, 4},
         "WAIT: Wait not executed"},
        {"no record", nullptr, Result("2", "RPC failed"), {}, "RPC failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultLineText(c.result, c.record, c.context), c.text) << c.name;
    }
}

TEST(ResultLineText, KeepsAtMost254Characters) {
    const CommandRecord stop = Record(kSenderPart, 10);
    // The limit covers the whole line: the prefix takes 22 characters, which leaves 232 for the
    // message.
    const std::string text = ResultLineText(Result("2", std::string(511, 'e').c_str()), &stop, {});
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(text.substr(0, 22), "STOP ALL CONNECTIONS: ");
}

TEST(ResultLineText, SeverityAndColour) {
    // Severity counts by its number, so "02" is the same as 2. The other entries, 0, 9 and text
    // that is no number, give a plain line with colour 0.
    const struct {
        const char* severity;
        bool error;
        bool warning;
        std::uint32_t colour;
    } cases[] = {
        {"0", false, false, 0x000000}, {"1", false, true, 0x4080FF},  {"2", true, false, 0x0000FF},
        {"02", true, false, 0x0000FF}, {"9", false, false, 0x000000}, {"x", false, false, 0x000000},
    };
    for (const auto& c : cases) {
        const ResultLine line = MakeResultLine(Result(c.severity, "t"), nullptr, {}, {});
        EXPECT_EQ(line.error, c.error) << c.severity;
        EXPECT_EQ(line.warning, c.warning) << c.severity;
        EXPECT_EQ(ResultLineColour(line), c.colour) << c.severity;
    }
}

TEST(ResultLineDate, DisplayInUtcAndLocalTime) {
    // In a POSIX TZ value the sign is reversed: CET-1 lies one hour east of UTC. February is
    // outside the summer time rule, so 09:05 UTC becomes 10:05.
    test::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ResultLine line{{2010, 2, 3, 9, 5, 3, 7}, "t"};
    EXPECT_EQ(ResultDisplayDate(line, false), "02/03/2010 09:05:03.007 (UTC)");
    EXPECT_EQ(ResultDisplayDate(line, true), "02/03/2010 10:05:03.007 (LOC)");
    line.time = {2010, 12, 31, 23, 30, 0, 0};
    EXPECT_EQ(ResultDisplayDate(line, true), "01/01/2011 00:30:00.000 (LOC)");
}

class ResultsFileTest : public ::testing::Test {
protected:
    // Each line is one second after the previous one, with the given milliseconds.
    ResultsList MakeList(std::vector<int> milliseconds) {
        // The clock function may be copied, so the times and the index are shared through pointers
        // and copies go on with the same sequence.
        auto times = std::make_shared<std::vector<int>>(std::move(milliseconds));
        auto index = std::make_shared<int>(0);
        return ResultsList([times, index] {
            // An added line uses up one entry, so a list made here takes no more lines than
            // milliseconds were given.
            const int i = (*index)++;
            return DateTime{2010, 2, 3, 13, 3, 7 + i, (*times)[static_cast<std::size_t>(i)]};
        });
    }
};

TEST_F(ResultsFileTest, BothPartsUtc) {
    // The file pads milliseconds to two digits where the display date uses three: 5 becomes .05,
    // 50 becomes .50 and 123 stays .123.
    ResultsList sender = MakeList({5, 123});
    const CommandRecord stop = Record(kSenderPart, 10);
    sender.Add(Result("0", "Command successful"), &stop, {});
    sender.Add(Result("1", "late"), nullptr, {});
    ResultsList receiver = MakeList({50});
    receiver.Add(Result("2", "failed"), nullptr, {});
    EXPECT_EQ(ResultsFileText(sender.Lines(), receiver.Lines(), ResultsSelection::kBoth, false),
              "-- Sender Part Execution Results\r\n\r\n"
              "UTC Date\\Time\tResults\r\n"
              "02/03/2010 13:03:07.05\tSTOP ALL CONNECTIONS: Command successful\r\n"
              "02/03/2010 13:03:08.123\tlate\r\n"
              "\r\n\r\n"
              "-- Receiver Part Execution Results\r\n\r\n"
              "UTC Date\\Time\tResults\r\n"
              "02/03/2010 13:03:07.50\tfailed\r\n");
}

TEST_F(ResultsFileTest, SectionsAndLocalTime) {
    // UTC+1 in TZ means one hour behind UTC, so the clock's 13:03:07 is written as 12:03:07.
    test::ScopedEnv tz("TZ", "UTC+1");
    ResultsList sender = MakeList({5});
    sender.Add(Result("0", "ok"), nullptr, {});
    const std::vector<ResultLine> none;
    const std::string senderOnly = "-- Sender Part Execution Results\r\n\r\n"
                                   "Local Date\\Time\tResults\r\n"
                                   "02/03/2010 12:03:07.05\tok\r\n"
                                   "\r\n\r\n";
    // A part without lines gets no section at all, not even a heading, but the blank lines that
    // close the sender section are written even when nothing follows.
    EXPECT_EQ(ResultsFileText(sender.Lines(), none, ResultsSelection::kBoth, true), senderOnly);
    EXPECT_EQ(ResultsFileText(sender.Lines(), none, ResultsSelection::kSender, true), senderOnly);
    EXPECT_EQ(ResultsFileText(sender.Lines(), none, ResultsSelection::kReceiver, true), "");
    EXPECT_EQ(ResultsFileText(none, none, ResultsSelection::kBoth, false), "");
    EXPECT_EQ(ResultsFileText(none, sender.Lines(), ResultsSelection::kReceiver, true),
              "-- Receiver Part Execution Results\r\n\r\n"
              "Local Date\\Time\tResults\r\n"
              "02/03/2010 12:03:07.05\tok\r\n");
}

TEST(ResultsFileNames, Proposed) {
    // With no names set, the proposal is built from the scenario name without folder and last
    // extension, so run.v2.scn keeps its run.v2.
    const AutoSaveSettings none;
    EXPECT_EQ(ProposedResultsFileName(none, "Scenario2", ResultsSelection::kBoth), "Scenario2_Results");
    EXPECT_EQ(ProposedResultsFileName(none, "Scenario2", ResultsSelection::kSender),
              "Scenario2_SenderResults");
    EXPECT_EQ(ProposedResultsFileName(none, "/home/u/run.v2.scn", ResultsSelection::kReceiver),
              "run.v2_ReceiverResults");
    // A stored name replaces the built one for its selection; all.txt is proposed for both parts
    // even though oneFile is false here.
    const AutoSaveSettings named{true, 5, false, "all.txt", "s.txt", "r.txt"};
    EXPECT_EQ(ProposedResultsFileName(named, "Scenario2", ResultsSelection::kBoth), "all.txt");
    EXPECT_EQ(ProposedResultsFileName(named, "Scenario2", ResultsSelection::kSender), "s.txt");
    EXPECT_EQ(ProposedResultsFileName(named, "Scenario2", ResultsSelection::kReceiver), "r.txt");
}

TEST(AutomaticSave, OneAndTwoFiles) {
    test::TempDir dir;
    ResultsList sender([] { return DateTime{2010, 2, 3, 1, 2, 3, 4}; });
    sender.Add(Result("0", "s"), nullptr, {});
    ResultsList receiver([] { return DateTime{2010, 2, 3, 1, 2, 3, 4}; });
    receiver.Add(Result("0", "r"), nullptr, {});
    test::RecordingPrompt prompt;

    AutoSaveSettings one{true, 10, true, dir.file("all.txt"), "", ""};
    ASSERT_TRUE(SaveResultsAutomatically(one, sender.Lines(), receiver.Lines(), false));
    EXPECT_EQ(test::ReadFile(dir.file("all.txt")),
              ResultsFileText(sender.Lines(), receiver.Lines(), ResultsSelection::kBoth, false));

    AutoSaveSettings two{true, 10, false, "", dir.file("s.txt"), dir.file("r.txt")};
    ASSERT_TRUE(SaveResultsAutomatically(two, sender.Lines(), receiver.Lines(), false));
    EXPECT_EQ(test::ReadFile(dir.file("s.txt")),
              ResultsFileText(sender.Lines(), {}, ResultsSelection::kSender, false));
    EXPECT_EQ(test::ReadFile(dir.file("r.txt")),
              ResultsFileText({}, receiver.Lines(), ResultsSelection::kReceiver, false));
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST(AutomaticSave, SenderFailureShowsOnceAndWritesNeither) {
    test::TempDir dir;
    test::RecordingPrompt prompt;
    // The folder "missing" is not there, so creating the sender file fails. The receiver file
    // could be created, and its absence below shows that saving stops at the first failure.
    AutoSaveSettings two{true, 10, false, "", dir.file("missing/s.txt"), dir.file("r.txt")};
    EXPECT_FALSE(SaveResultsAutomatically(two, {}, {}, false));
    const std::vector<PromptRequest> requests = prompt.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Error: impossible to create the results file.");
    EXPECT_EQ(requests[0].title, "Automation Tool for Ondara V2 Vareveze");
    EXPECT_EQ(requests[0].icon, PromptIcon::Error);
    struct stat st {};
    EXPECT_NE(stat(dir.file("r.txt").c_str(), &st), 0);
}

// The result is 0 for acceptable options, otherwise a message number. Only names needed by the
// chosen mode count: one file needs the first name, two files need the other two, and with
// automatic save off even period 0 passes.
TEST(ResultsOptions, Checks) {
    EXPECT_EQ(ResultsOptionsProblem(false, 0, false, "", "", ""), 0);
    EXPECT_EQ(ResultsOptionsProblem(true, 0, true, "a", "", ""), 61242);
    EXPECT_EQ(ResultsOptionsProblem(true, 1, true, "", "s", "r"), 61241);
    EXPECT_EQ(ResultsOptionsProblem(true, 1, true, "a", "", ""), 0);
    EXPECT_EQ(ResultsOptionsProblem(true, 60, false, "a", "s", ""), 61240);
    EXPECT_EQ(ResultsOptionsProblem(true, 60, false, "", "s", "r"), 0);
}

} // namespace
} // namespace ondara
