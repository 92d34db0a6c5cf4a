/*
 * Runs ScenarioDocuments against real files in a temporary folder, with scripted file dialogs and
 * recorded message boxes in place of a user. A test queues dialog paths and box answers first,
 * then calls New, Open, Save, ConfirmClose or SaveResults, and checks the scenario's fields, the
 * recorded requests and the bytes on disk. The fixture's ToolState is shared with the documents,
 * so setting its silent, closing or run state changes what later calls do.
 */
#include "automation/editor/scenario_documents.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/frame_services.h"
#include "tests/automation_editor_rules/editor_fakes.h"
#include "tests/automation_engine/record_builders.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ondara {
namespace {

using test::Record;

// Builds the bytes of a scenario file with BuildScenarioFile, so the tests need no stored sample
// files. The pointer lists refer to records owned by the caller and are used only during this
// call.
std::string ScenarioBytes(const std::vector<CommandRecord>& sender,
                          const std::vector<CommandRecord>& receiver, const AutoSaveSettings& settings = {}) {
    std::vector<const CommandRecord*> s;
    std::vector<const CommandRecord*> r;
    for (const CommandRecord& record : sender) {
        s.push_back(&record);
    }
    for (const CommandRecord& record : receiver) {
        r.push_back(&record);
    }
    std::string bytes;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(BuildScenarioFile(settings, s, r, bytes));
    return bytes;
}

// Gives each test its own documents, tool state and folder, so numbering starts at Scenario1
// again. The recent list gets no settings store, so its paths come only from what the test itself
// opens or saves.
class Documents : public testing::Test {
protected:
    Documents()
        : recent(nullptr),
          docs(state, files, recent, folder.path(), [](const Scenario&, bool) { return false; }) {
        // The observer is a member, so it is already constructed when this body runs, although it
        // is declared after the documents.
        docs.SetObserver(&observer);
    }

    struct Observer final : DocumentsObserver {
        void TextsChanged(Scenario&) override { ++texts; }
        void ActiveChanged() override { ++active; }
        int texts = 0;
        int active = 0;
    };

    std::string WriteScenario(const std::string& name, const std::string& bytes) {
        const std::string path = folder.file(name);
        test::WriteFile(path, bytes);
        return path;
    }

    // Members are constructed in the order declared here. The documents are built from the folder,
    // the files, the state and the recent list, so those four must stay above them.
    test::TempDir folder;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    test::ScriptedFiles files;
    ToolState state;
    RecentScenarios recent;
    ScenarioDocuments docs;
    Observer observer;
};

TEST_F(Documents, NewScenariosTakeTheNextNameAndTheTwentyFirstIsRefused) {
    Scenario* first = docs.NewScenario();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fileName, "Scenario1");
    EXPECT_EQ(first->rootName, "Scenario1");
    EXPECT_EQ(first->sender.title, "Scenario1 - Sender Part");
    EXPECT_EQ(first->receiver.title, "Scenario1 - Receiver Part");
    EXPECT_FALSE(first->named);
    EXPECT_EQ(docs.ActiveId(), first->id);
    // One scenario is open already, so starting at 2 fills the list to exactly the limit, and the
    // next New is the first one refused.
    for (int i = 2; i <= kMaxOpenScenarios; ++i) {
        ASSERT_NE(docs.NewScenario(), nullptr);
    }
    EXPECT_EQ(docs.ActiveId(), docs.All().back()->id) << "every new scenario becomes the active one";
    EXPECT_EQ(docs.NewScenario(), nullptr);
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, "You can open 20 scenarios at the same time only. Please close some "
                                         "scenarios to open a new one.");
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Warning);
    EXPECT_EQ(prompt.Requests()[0].title, "Automation Tool for Ondara V2 Vareveze");

    // Numbers are never reused: the refused New took none.
    docs.Remove(docs.All()[4]->id);
    EXPECT_EQ(docs.NewScenario()->fileName, "Scenario21");
    const std::string path = WriteScenario("a.scn", ScenarioBytes({}, {}));
    // A place is freed before the open and again before the last New, which keeps the count within
    // the limit. The opened a.scn used up number 22 although its own name is shown, so the next
    // new one is Scenario23.
    docs.Remove(docs.All()[0]->id);
    ASSERT_NE(docs.OpenScenarioFile(path, OpenSource::kDialog), nullptr);
    docs.Remove(docs.All()[0]->id);
    EXPECT_EQ(docs.NewScenario()->fileName, "Scenario23") << "an opened file takes a number too";
}

TEST_F(Documents, OpeningChecksTheFileAndNamesTheScenarioAfterIt) {
    const std::string path =
        WriteScenario("test.dat", ScenarioBytes({Record(kSenderPart, kSenderCommentType, "hello")}, {}));
    Scenario* scenario = docs.OpenScenarioFile(path, OpenSource::kCommandLine);
    ASSERT_NE(scenario, nullptr);
    EXPECT_TRUE(scenario->named);
    EXPECT_EQ(scenario->fileName, path);
    EXPECT_EQ(scenario->rootName, "test.scn");
    EXPECT_EQ(scenario->sender.title, "test.scn - Sender Part");
    EXPECT_EQ(scenario->receiver.title, "test.scn - Receiver Part");
    // The file holds one sender record but the part counts two lines, so the count is not the
    // number of records. The placeholder text also depends on the content: long for the part with
    // a record, short for the empty one.
    EXPECT_EQ(scenario->sender.lines.Count(), 2);
    EXPECT_EQ(scenario->sender.lines.PlaceholderText(), kPlaceholderLongText);
    EXPECT_EQ(scenario->receiver.lines.PlaceholderText(), kPlaceholderShortText);
    EXPECT_EQ(recent.Paths(), (std::vector<std::string>{path}));
    EXPECT_TRUE(prompt.Requests().empty());

    // The same path again: 61233, nothing opened.
    docs.NewScenario();
    EXPECT_EQ(docs.OpenScenarioFile(path, OpenSource::kDialog), nullptr);
    // The two are the file opened first and the new scenario; the refused open added none.
    EXPECT_EQ(docs.Count(), 2);
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, "The file '" + path + "' is already opened");
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Warning);

    prompt.Clear();
    const std::string missing = folder.file("missing.scn");
    EXPECT_EQ(docs.OpenScenarioFile(missing, OpenSource::kDialog), nullptr);
    // This file exists and can be read, so the refusal comes from the check of its content and not
    // from a system error, as it does for the missing file.
    std::string bad(792, '\0');
    const std::string garbage = WriteScenario("bad.scn", bad);
    EXPECT_EQ(docs.OpenScenarioFile(garbage, OpenSource::kRecent), nullptr);
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], "Error: can't open the scenario file. \nReturned error code: 2. \nReturned "
                                 "error text:No such file or directory");
    EXPECT_EQ(prompt.Texts()[1],
              "The file '" + garbage +
                  "' is not a valid scenario file usable by the Automation Tool for Ondara V2.");
    EXPECT_EQ(docs.Count(), 2) << "a refused open changes nothing";

    // Silent runs show nothing.
    prompt.Clear();
    // Silence removes only the message: the open still fails, and the caller learns it from the
    // null result.
    state.silentFlag.store(true);
    EXPECT_EQ(docs.OpenScenarioFile(missing, OpenSource::kCommandLine), nullptr);
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(Documents, SaveWritesTheFileThatWasOpenedByteForByte) {
    CommandRecord odd = Record(kSenderPart, kSenderRepeat, "odd padding");
    odd.message.params.repeat.count = 3;
    // A padding byte that is not zero shows whether saving keeps the record as it was read.
    // Writing records with cleared padding would fail the comparison below.
    odd.padding[1] = 7;
    AutoSaveSettings settings;
    settings.on = true;
    settings.period = 10;
    settings.oneFile = true;
    settings.resultsFile = "/tmp/results.txt";
    const std::string original = ScenarioBytes({odd, Record(kSenderPart, kSenderEndRepeat, "", 1)},
                                               {Record(kReceiverPart, kReceiverStop, "end")}, settings);
    const std::string path = WriteScenario("round.scn", original);
    Scenario* scenario = docs.OpenScenarioFile(path, OpenSource::kDialog);
    ASSERT_NE(scenario, nullptr);
    EXPECT_EQ(scenario->autoSave, settings);
    // With the file gone, the bytes compared below can only come from the save.
    std::filesystem::remove(path);
    // The flag is set directly, so that the check after the save proves that saving clears it.
    scenario->sender.modified = true;
    ASSERT_TRUE(docs.SaveScenario(*scenario));
    EXPECT_EQ(test::ReadFile(path), original);
    EXPECT_FALSE(scenario->sender.modified);
    EXPECT_TRUE(files.requests.empty()) << "a named scenario saves without a dialog";
}

TEST_F(Documents, SaveOfANewScenarioAsksForItsNameAndAFailedSaveAsksAgain) {
    docs.NewScenario();
    docs.NewScenario();
    Scenario* third = docs.NewScenario();
    docs.MarkModified(*third, true);
    EXPECT_EQ(third->sender.title, "Scenario3 - Sender Part *");

    // The folder in this path does not exist, so creating the file fails after the dialog has
    // already given a name.
    const std::string unwritable = folder.path() + "/no such folder/Scenario3.scn";
    files.paths.push_back(unwritable);
    EXPECT_FALSE(docs.SaveScenario(*third));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].proposedName, "Scenario3");
    EXPECT_EQ(files.requests[0].defaultSuffix, "scn");
    EXPECT_EQ(files.requests[0].filter, "Ondara V2 Automation Scenario (*.scn)");
    EXPECT_TRUE(files.requests[0].confirmOverwrite);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Error: can't create the scenario file."}));
    // A failed save leaves the scenario unnamed and modified, so closing would still ask, and the
    // next save opens the dialog again. Only the proposed name has changed.
    EXPECT_FALSE(third->named);
    EXPECT_TRUE(third->sender.modified);
    EXPECT_EQ(third->rootName, "Scenario3");

    const std::string good = folder.file("third.scn");
    files.paths.push_back(good);
    ASSERT_TRUE(docs.SaveScenario(*third));
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].proposedName, unwritable) << "the path chosen before is proposed again";
    EXPECT_EQ(third->rootName, "third.scn");
    EXPECT_EQ(third->sender.title, "third.scn - Sender Part");
    // No record was ever added, so this is the size of a scenario file with two empty parts.
    EXPECT_EQ(test::ReadFile(good).size(), 816u);
    EXPECT_EQ(recent.Paths().front(), good);
}

TEST_F(Documents, ClosingAModifiedScenarioAsksAndSilentRunsSaveWithoutAsking) {
    Scenario* scenario = docs.NewScenario();
    EXPECT_TRUE(docs.ConfirmClose(*scenario)) << "an unmodified scenario closes without a question";
    EXPECT_TRUE(prompt.Requests().empty());

    // The second argument picks the part, false being the Receiver. A change in either part must
    // be enough for the question, so the one not used in the save test is marked here.
    docs.MarkModified(*scenario, false);
    // The answers are used in order, one for each question. After Cancel the scenario is still
    // modified, so the second ConfirmClose asks again and gets No.
    prompt.Answer({PromptAnswer::Cancel, PromptAnswer::No});
    EXPECT_FALSE(docs.ConfirmClose(*scenario));
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, "Do you want to save changes for the scenario \"Scenario1.scn\" ?");
    EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Information);
    EXPECT_TRUE(docs.ConfirmClose(*scenario));
    EXPECT_TRUE(files.requests.empty()) << "No closes without saving";

    // Yes saves; a save that did not happen (its file dialog cancelled) keeps the scenario open.
    prompt.Answer({PromptAnswer::Yes});
    files.paths.push_back(std::nullopt);
    // ConfirmClose only says whether closing may go on and does not remove the scenario. After the
    // No above it is therefore still open and modified, and the question comes once more.
    EXPECT_FALSE(docs.ConfirmClose(*scenario));
    EXPECT_EQ(files.requests.size(), 1u);
    EXPECT_TRUE(scenario->Modified());

    state.silentFlag.store(true);
    prompt.Clear();
    const std::string path = folder.file("silent.scn");
    // Silent mode skips the question but not the choice of a file: the scenario still has no name,
    // so the save takes its path from the file dialog.
    files.paths.push_back(path);
    EXPECT_TRUE(docs.ConfirmClose(*scenario));
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(Documents, TheActiveMarkMovesToTheNextScenarioOrThePreviousOne) {
    // The ids are kept rather than the pointers, because they can still be compared after a
    // scenario has been removed.
    const int a = docs.NewScenario()->id;
    const int b = docs.NewScenario()->id;
    const int c = docs.NewScenario()->id;
    // The newest scenario holds the mark, so it is moved to the middle one first. That one has
    // neighbours on both sides, and its removal shows that the next is preferred to the previous.
    docs.MarkActive(b);
    EXPECT_EQ(docs.ActiveId(), b);
    docs.Remove(b);
    EXPECT_EQ(docs.ActiveId(), c);
    docs.Remove(c);
    EXPECT_EQ(docs.ActiveId(), a) << "the last one hands the mark back";
    docs.Remove(a);
    EXPECT_EQ(docs.ActiveId(), 0);
    EXPECT_EQ(docs.Active(), nullptr);

    // Once the tool is closing, the mark stays.
    const int d = docs.NewScenario()->id;
    const int e = docs.NewScenario()->id;
    // The newest scenario has the mark at this point, and the request to move it to the other one
    // must have no effect.
    state.closingFlag.store(true);
    docs.MarkActive(d);
    EXPECT_EQ(docs.ActiveId(), e);
}

TEST_F(Documents, SavingRebuildsTheTitlesWithEachPartsLastState) {
    const std::string path =
        WriteScenario("run.scn", ScenarioBytes({Record(kSenderPart, kSenderStopAll)}, {}));
    Scenario* scenario = docs.OpenScenarioFile(path, OpenSource::kDialog);
    state.runState.store(kRunRunning);
    docs.SetPartWindowState(*scenario, true, kPartRunning);
    docs.SetPartWindowState(*scenario, false, kPartBreak);
    // Marking a part modified rebuilds its title without the state suffix, which comes back with
    // the next SetPartWindowState.
    docs.MarkModified(*scenario, true);
    EXPECT_EQ(scenario->sender.title, "run.scn - Sender Part *");
    docs.SetPartWindowState(*scenario, true, kPartRunning);
    EXPECT_EQ(scenario->sender.title, "run.scn - Sender Part * [Running]");
    ASSERT_TRUE(docs.SaveScenario(*scenario));
    EXPECT_EQ(scenario->sender.title, "run.scn - Sender Part [Running]");
    // The Receiver's state was set only once, before the save, so its suffix here must come from
    // the state remembered for that part.
    EXPECT_EQ(scenario->receiver.title, "run.scn - Receiver Part [Break]");
}

TEST_F(Documents, ResultsSavedByHandProposeANameAndReportAFailure) {
    docs.NewScenario();
    Scenario* scenario = docs.NewScenario();
    scenario->sender.results.push_back(
        {{2010, 2, 3, 14, 3, 7, 5}, "STOP ALL CONNECTIONS: Command successful"});

    // Each queued path answers one dialog. A nullopt stands for Cancel, which SaveResults reports
    // as success, so a caller must not take true as proof that a file was written.
    files.paths.push_back(std::nullopt);
    EXPECT_TRUE(docs.SaveResults(*scenario, true, false, false, true)) << "a cancelled dialog is no failure";
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].proposedName, "Scenario2_SenderResults");
    EXPECT_EQ(files.requests[0].defaultSuffix, "txt");
    EXPECT_EQ(files.requests[0].filter, "Ondara V2 Scenario results(*.txt)");

    const std::string bad = folder.path() + "/missing/r.txt";
    files.paths.push_back(bad);
    // In these calls the first flag picks the Sender's results and the second asks for one file
    // for the whole scenario, which also changes the proposed name from _SenderResults to
    // _Results.
    EXPECT_FALSE(docs.SaveResults(*scenario, false, true, false, true));
    EXPECT_EQ(files.requests[1].proposedName, "Scenario2_Results");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Error: impossible to create the results file."}));
    // A missing folder is reported and not created.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/missing"));

    const std::string good = folder.file("r.txt");
    files.paths.push_back(good);
    EXPECT_TRUE(docs.SaveResults(*scenario, false, true, false, true));
    // The Receiver has no results, so its heading is left out altogether. The 5 milliseconds are
    // written as .05, padded to two digits, while 600 in the next test fills three.
    EXPECT_EQ(test::ReadFile(good),
              "-- Sender Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n"
              "02/03/2010 14:03:07.05\tSTOP ALL CONNECTIONS: Command successful\r\n\r\n\r\n");
}

TEST_F(Documents, AutomaticResultsGoToTheConfiguredFilesWithoutADialogInExecMode) {
    Scenario* scenario = docs.NewScenario();
    scenario->receiver.results.push_back({{2011, 1, 2, 3, 4, 5, 600}, "-- Starting scenario execution"});
    AutoSaveSettings settings;
    settings.on = true;
    settings.period = 5;
    settings.oneFile = false;
    settings.senderResultsFile = folder.file("s.txt");
    settings.receiverResultsFile = folder.file("r.txt");
    // Applying the options counts as a change to the scenario, so both parts become modified and
    // their titles gain the star.
    docs.ApplyResultsOptions(*scenario, settings);
    EXPECT_TRUE(scenario->sender.modified && scenario->receiver.modified);
    EXPECT_EQ(scenario->receiver.title, "Scenario1 - Receiver Part *");

    // The third flag marks an automatic save and the last one Edit Mode. With two files configured
    // this single call writes both, although its first flag names only the Sender.
    ASSERT_TRUE(docs.SaveResults(*scenario, true, false, true, false));
    EXPECT_TRUE(files.requests.empty());
    // A part without results gives an empty text, without even the heading.
    EXPECT_EQ(test::ReadFile(settings.senderResultsFile), "");
    EXPECT_EQ(test::ReadFile(settings.receiverResultsFile),
              "-- Receiver Part Execution Results\r\n\r\nUTC Date\\Time\tResults\r\n"
              "01/02/2011 03:04:05.600\t-- Starting scenario execution\r\n");

    // In Edit Mode an automatic save asks for its file like a save by hand.
    files.paths.push_back(std::nullopt);
    // The configured files are still set, so the dialog request counted below comes from Edit Mode
    // alone.
    EXPECT_TRUE(docs.SaveResults(*scenario, true, false, true, true));
    EXPECT_EQ(files.requests.size(), 1u);
}

} // namespace
} // namespace ondara
