/*
 * These tests drive the load, save, new, open and title handling of a context, which is one
 * fixed-layout image written to disk byte for byte. Most of them build an image with OtherImage,
 * put it on disk with Write, call the code under test, then compare the live image bytewise and
 * read what the fixture's fakes recorded: prompts, event log, trace, resets and service calls.
 * Dialog paths and prompt answers are scripted, so they must be queued before the call that uses
 * them. The refusal tests share one table of bad files, and ExpectedText gives the message that
 * each reporting channel must carry. The last tests check the parsing of addresses out of
 * interface texts and the range checks.
 */
#include "common/text_field.h"
#include "tests/context/context_test_support.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <cstring>
#include <memory>

namespace ondara {
namespace {

using test::ContextFilesTest;

// Serves both as the whole window title when no path is set and as the title of the error boxes.
constexpr const char* kTitle = "Ondara V2 Vareveze";

// An image unlike the defaults everywhere, with bytes after text terminators and in the pads.
std::unique_ptr<ContextImage> OtherImage(std::uint32_t version = kContextVersion) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->version = version;
    image->refreshPeriod = 7;
    image->pad1[1] = 0x77;
    image->reserved2[3] = 0x55;
    std::memset(image->remoteHost, 'h', sizeof image->remoteHost); // no terminator
    CopyText(image->StartTimeLaws[6].name, "mine");
    for (int n = 0; n < kCnxCount; ++n) {
        CopyText(image->SenderCnx[n].address, "10.1.1." + std::to_string(n));
        // Set after CopyText so the stray byte is there whatever the copy does to the rest of the
        // field. The address is 8 characters long, so byte 40 lies well past its terminator and
        // survives only if the field is copied raw.
        image->SenderCnx[n].address[40] = 'x'; // after the terminator
        image->SenderCnx[n].port = 4000 + n;
        image->SenderCnx[n].ipv6MulticastDestination = 1;
        CopyText(image->ReceiverCnx[n].address, "239.1.1." + std::to_string(n));
        image->ReceiverCnx[n].receiverMode = kReceiverEchoer;
        image->ReceiverCnx[n].pad3 = 0x11;
    }
    // The two interface texts sit on different rows, sender 2 and receiver 3, and only this one
    // has an IPv6 part. FullLoadReplacesImageAndRefreshesEverything relies on these rows and
    // addresses.
    CopyText(image->SenderCnx[2].interfaceText, "LAN (IPv4 Address: 10.0.0.5 - IPv6 Address: fe80::1)");
    CopyText(image->ReceiverCnx[3].interfaceText, "WAN (IPv4 Address: 192.168.1.10)");
    image->SenderExportParameters.enabled = 1;
    image->ReceiverExportParameters.maxSizeMB = 55;
    image->SenderStatsColumns[8] = 5;
    image->autoCompleteEnabled = 0;
    return image;
}

// Builds the string from pointer and length, so zero bytes inside the image are written too.
// Returning the path lets a call be nested in the arguments of ReadContextFile.
std::string Write(const test::TempDir& dir, const std::string& name, const void* data, std::size_t size) {
    const std::string path = dir.file(name);
    test::WriteFile(path, std::string(static_cast<const char*>(data), size));
    return path;
}

// Runs the round trip for two version words. The file is loaded, saved under another name and
// compared as raw bytes, so normalising a pad, a text tail or the version word would fail it.
TEST_F(ContextFilesTest, CurrentFilesLoadUnchangedAndSaveBackByteIdentical) {
    for (const std::uint32_t version : {kContextVersion, 0x20600000u}) {
        SCOPED_TRACE(version);
        const auto file = OtherImage(version);
        const std::string path = Write(dir, "in.ctx", file.get(), sizeof *file);

        // The three flags choose, in order, an interactive load that may show boxes, a partial
        // load, and the sender side as the part to load.
        ASSERT_TRUE(ReadContextFile(state, services, path, true, false, false, reset));
        EXPECT_TRUE(Same(live, *file)) << "a 0x20600000 file keeps its version word too";
        EXPECT_FALSE(ContextModified(state));

        const std::string out = dir.file("out.ctx");
        // The fake Save dialog hands out queued paths. With none queued it acts as cancelled and
        // the save returns false.
        services.savePaths.push_back(out);
        ASSERT_TRUE(OnFileSaveAs(state, services));
        EXPECT_EQ(test::ReadFile(out), test::ReadFile(path));
    }
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(ContextFilesTest, FullLoadReplacesImageAndRefreshesEverything) {
    const auto file = OtherImage();
    const std::string path = Write(dir, "full.ctx", file.get(), sizeof *file);
    // Open exports make the load close them, which produces the two trace lines compared at the
    // end of the test.
    services.exportsOpen = true;
    live.automaticRunning = 1;

    ASSERT_TRUE(ReadContextFile(state, services, path, true, false, false, reset));

    EXPECT_EQ(state.currentPath, path);
    EXPECT_EQ(services.title, std::string(kTitle) + " - " + path);
    // A full load resets the status records of both sides in a single call, while a partial load
    // names one side.
    EXPECT_EQ(resets, std::vector<RunTimeReset>{RunTimeReset::AllStatusRecords});
    EXPECT_EQ(services.autoComplete, (std::vector<bool>{false, false}))
        << "off while loading, then the file's";
    EXPECT_EQ(services.historyWhileLoading, (std::vector<bool>{false, false}))
        << "reloaded rows do not feed the address history";
    EXPECT_FALSE(state.AutoCompleteActive) << "the file turns auto-complete off";
    EXPECT_EQ(services.recent, std::vector<std::string>{path});
    // Receiver rows are reloaded before sender rows, the same order in which the row addresses
    // arrive below.
    EXPECT_EQ(services.loadRows, (std::vector<bool>{false, true}));
    EXPECT_EQ(services.statisticsInits, 1);
    EXPECT_EQ(services.graphInits, 1);
    EXPECT_EQ(services.buttonResets, 1);
    EXPECT_EQ(services.restarts, 1);

    // Only the two rows that OtherImage gave an address text are reported, with the receiver
    // first.
    ASSERT_EQ(services.rowAddresses.size(), 2u);
    const auto& receiverRow = services.rowAddresses[0];
    EXPECT_FALSE(receiverRow.senderSide);
    EXPECT_EQ(receiverRow.row, 3);
    EXPECT_EQ(receiverRow.addresses.ipv4, inet_addr("192.168.1.10"));
    EXPECT_FALSE(receiverRow.addresses.hasIPv6);
    const auto& senderRow = services.rowAddresses[1];
    EXPECT_TRUE(senderRow.senderSide);
    EXPECT_EQ(senderRow.row, 2);
    EXPECT_EQ(senderRow.addresses.ipv4, inet_addr("10.0.0.5"));
    EXPECT_TRUE(senderRow.addresses.hasIPv6);

    const std::string trace = TraceText();
    EXPECT_LT(trace.find("Receiver Export file is closed"), trace.find("Sender export file has been closed"));
}

TEST_F(ContextFilesTest, LoadedFileDecidesAutoComplete) {
    for (const std::uint8_t enabled : {0, 1}) {
        auto file = OtherImage();
        file->autoCompleteEnabled = enabled;
        // Starts from the opposite of what the file says, so the flag has to change in both
        // passes. With enabled 0 it starts true and must end false.
        state.AutoCompleteActive = enabled == 0;
        ASSERT_TRUE(ReadContextFile(state, services, Write(dir, "a.ctx", file.get(), sizeof *file), true, false, false, reset));
        EXPECT_EQ(state.AutoCompleteActive, enabled != 0);
    }
}

TEST_F(ContextFilesTest, LoadClearsTheAutomaticRunningFlagOnly) {
    auto file = OtherImage();
    file->automaticRunning = 1;
    ASSERT_TRUE(ReadContextFile(state, services, Write(dir, "a.ctx", file.get(), sizeof *file), false, false, false, reset));
    // Changed after the file was written: the disk copy still holds 1, and this copy becomes the
    // expected result. All other bytes must match the file.
    file->automaticRunning = 0;
    EXPECT_TRUE(Same(live, *file));
}

TEST_F(ContextFilesTest, PartialLoadReplacesOnlyThatPartsRecordsAndExportBlock) {
    // Each pass loads one side and builds the expected image from the earlier live image plus that
    // side's connection records and export block.
    for (const bool senderPart : {true, false}) {
        SCOPED_TRACE(senderPart ? "sender" : "receiver");
        // The previous pass left the sender part of the file in the live image, so each pass
        // starts again from the defaults.
        FillDefaultContext(live, 0);
        live.graphView = 1;
        // Marks both sides. The loaded side must lose its mark and the other must keep it, as must
        // graphView, which belongs to neither part.
        live.SenderCnx[0].port = 1;
        live.ReceiverCnx[0].port = 2;
        const auto before = std::make_unique<ContextImage>(live);
        const auto file = OtherImage();
        resets.clear();

        ASSERT_TRUE(
            ReadContextFile(state, services, Write(dir, "part.ctx", file.get(), sizeof *file), true, true, senderPart, reset));

        auto expected = std::make_unique<ContextImage>(*before);
        if (senderPart) {
            std::memcpy(expected->SenderCnx, file->SenderCnx, sizeof file->SenderCnx);
            expected->SenderExportParameters = file->SenderExportParameters;
        } else {
            std::memcpy(expected->ReceiverCnx, file->ReceiverCnx, sizeof file->ReceiverCnx);
            expected->ReceiverExportParameters = file->ReceiverExportParameters;
        }
        EXPECT_TRUE(Same(live, *expected));
        // The whole live image counts as saved after a partial load, including the graphView edit
        // made above that did not come from the file.
        EXPECT_FALSE(ContextModified(state));
        EXPECT_EQ(resets,
                  std::vector<RunTimeReset>{senderPart ? RunTimeReset::SenderStatusRecords
                                                       : RunTimeReset::ReceiverStatusRecords});
    }
}

// One file that must be refused. The name is used for the file and for the failure trace, and
// besides the contents listed below, "fifo" makes a named pipe.
struct Refusal {
    const char* name;
    std::string content; // written to the file; "dir" makes a folder; empty leaves nothing
    // Selects the expected message and, for quiet loads, whether a trace line is expected as well.
    ContextLoadError error;
};

// Gives a file of zeros with the version word in its first four bytes, in host byte order. The
// size must be at least 4 for the copy to fit.
std::string VersionedFile(std::uint32_t version, std::size_t size) {
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), &version, sizeof version);
    return bytes;
}

// What a refused file must leave: the image, the saved copy and the file serving.
class RefusalTest : public ContextFilesTest {
protected:
    // Puts the case on disk and returns the path to load. For empty content nothing is created, so
    // the load meets a path that does not exist.
    std::string Prepare(const Refusal& r) {
        const std::string path = dir.file(std::string(r.name) + ".ctx");
        if (r.content == "fifo") {
            // Nobody opens the write end, so a plain blocking open for reading would hang the
            // test. mkfifo fails on an existing name, so a test can prepare this case once per
            // directory.
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
            return path;
        }
        if (r.content == "dir") {
            m_dirs.push_back(std::make_unique<test::TempDir>()); // kept to the end of the test
            return m_dirs.back()->path();
        }
        if (!r.content.empty()) {
            test::WriteFile(path, r.content);
        }
        return path;
    }

    std::vector<std::unique_ptr<test::TempDir>> m_dirs;
};

// The cases also pin the order of the checks. "tiny" holds no known version yet fails on size, so
// the overall size limits come first. At the same 60328 bytes 0x12345678 fails on version but
// 0x01000000 on size, so the exact size is compared after the version is recognised. The table is
// static, so references into it stay valid.
const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> cases = {
        {"missing", "", ContextLoadError::Read},
        {"folder", "dir", ContextLoadError::Read},
        {"fifo_without_writer", "fifo", ContextLoadError::Read}, // must not wait for a writer
        {"tiny", std::string(100, 'x'), ContextLoadError::Size},
        {"huge", VersionedFile(kContextVersion, 250001), ContextLoadError::Size},
        {"unknown", VersionedFile(0x12345678, 60328), ContextLoadError::Version},
        {"other_layout_size", VersionedFile(0x01000000, 60328), ContextLoadError::Size},
        {"current_cut_short", VersionedFile(kContextVersion, 40600), ContextLoadError::Size},
    };
    return cases;
}

// Builds the full message for a case. Read failures embed the system's error text, which differs
// by kind of path, and the size message is the one without a path.
std::string ExpectedText(const Refusal& r, const std::string& path) {
    switch (r.error) {
    case ContextLoadError::Read:
        return "Ondara V2 can't read the file [" + path + "]. Returned error: [" +
               (r.content == "dir"    ? "Is a directory"
                : r.content == "fifo" ? "Invalid argument"
                                      : "No such file or directory") +
               "]";
    case ContextLoadError::Size:
        return "Invalid context file size.";
    default:
        return "The file [" + path + "] is not a Ondara V2 context. The file is unknown.";
    }
}

TEST_F(RefusalTest, InteractiveRefusalShowsTheTextAndChangesNothing) {
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        const std::string path = Prepare(r);
        live.graphView = 2; // an unsaved change that must survive
        state.currentPath = "/earlier.ctx";
        const auto before = std::make_unique<ContextImage>(live);
        const auto saved = std::make_unique<ContextImage>(state.SavedContextImage);
        // Prompts and the restart count accumulate in the fixture, so both are cleared to let the
        // checks below see this case alone.
        prompt.Clear();
        services.restarts = 0;

        EXPECT_FALSE(ReadContextFile(state, services, path, true, false, false, reset));

        ASSERT_EQ(prompt.Requests().size(), 1u);
        EXPECT_EQ(prompt.Requests()[0].text, ExpectedText(r, path));
        EXPECT_EQ(prompt.Requests()[0].title, kTitle);
        EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Error);
        EXPECT_TRUE(Same(live, *before));
        // Both images must stay as they were, so the unsaved graphView edit still differs from the
        // saved copy.
        EXPECT_TRUE(Same(state.SavedContextImage, *saved));
        // The path is dropped although the image is kept, which is why the title falls back to its
        // bare form.
        EXPECT_EQ(state.currentPath, "");
        EXPECT_EQ(services.title, kTitle);
        EXPECT_EQ(services.restarts, 1) << "file serving restarts after a failure too";
    }
    EXPECT_TRUE(resets.empty());
    EXPECT_TRUE(services.recent.empty());
}

TEST_F(RefusalTest, QuietRefusalGoesToEventLogAndTrace) {
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        const std::string path = Prepare(r);
        // The event log is cleared for each case but the trace is not. Read and version messages
        // contain the case's own path, so an earlier case cannot satisfy the trace check.
        eventLog.reports.clear();
        EXPECT_FALSE(ReadContextFile(state, services, path, false, false, false, reset));
        EXPECT_TRUE(prompt.Requests().empty());
        EXPECT_EQ(eventLog.reports, std::vector<std::string>{ExpectedText(r, path)});
        // A size failure writes the event log but no trace line.
        EXPECT_EQ(TraceText().find(ExpectedText(r, path)) != std::string::npos,
                  r.error != ContextLoadError::Size);
    }
}

// With a scenario running, a refused partial load shows no box. Its message goes to the error text
// of the side being loaded, here the sender, and the receiver's stays empty.
TEST_F(RefusalTest, RemotePartialRefusalDuringScenarioBecomesTheErrorText) {
    services.scenario = true;
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        const std::string path = Prepare(r);
        services.senderError.clear();
        EXPECT_FALSE(ReadContextFile(state, services, path, true, true, true, reset));
        EXPECT_EQ(services.senderError, ExpectedText(r, path));
        EXPECT_EQ(services.receiverError, "");
    }
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_EQ(services.title, std::string(kTitle) + " - The Automation Tool is executing a scenario");
}

// A whole load chosen in the File menu while a scenario runs has no box and no automation text:
// it is reported as a quiet load rather than not at all.
TEST_F(RefusalTest, FullLoadRefusalDuringScenarioIsStillReported) {
    services.scenario = true;
    // Relies on the table keeping a case named "unknown".
    const Refusal& r = *std::find_if(Refusals().begin(), Refusals().end(),
                                     [](const Refusal& c) { return std::string(c.name) == "unknown"; });
    const std::string path = Prepare(r);
    EXPECT_FALSE(ReadContextFile(state, services, path, true, false, false, reset));
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_EQ(services.receiverError, "");
    EXPECT_EQ(eventLog.reports, std::vector<std::string>{ExpectedText(r, path)});
}

// Title precedence: a running scenario hides the path, and a path is appended to the bare title.
TEST_F(ContextFilesTest, TitleTexts) {
    EXPECT_EQ(ContextTitle(state, services), kTitle);
    state.currentPath = "/data/a b.ctx";
    EXPECT_EQ(ContextTitle(state, services), std::string(kTitle) + " - /data/a b.ctx");
    services.scenario = true;
    EXPECT_EQ(ContextTitle(state, services), std::string(kTitle) + " - The Automation Tool is executing a scenario");
}

TEST_F(ContextFilesTest, FileNewResetsEverythingAfterAskingToSave) {
    // This unsaved edit is what triggers the save question. The queued No lets the reset go on
    // without saving.
    live.graphView = 2;
    state.currentPath = "/old.ctx";
    services.exportsOpen = true;
    prompt.Answer({PromptAnswer::No});

    OnFileNew(state, services, reset);

    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Would you like to save the parameters changes?"});
    ContextImage defaults;
    FillDefaultContext(defaults, 0);
    EXPECT_TRUE(Same(live, defaults));
    EXPECT_FALSE(ContextModified(state));
    EXPECT_EQ(state.currentPath, "");
    EXPECT_EQ(services.title, kTitle);
    // File serving is stopped once and restarted once around the reset.
    EXPECT_EQ(services.stopCalls, std::vector<bool>{false});
    EXPECT_EQ(services.restarts, 1);
    EXPECT_EQ(services.scenarioFills, 1);
    EXPECT_EQ(services.buttonResets, 1);
    // New resets the statistics, whereas a full load resets the status records.
    EXPECT_EQ(resets, std::vector<RunTimeReset>{RunTimeReset::AllStatistics});
    EXPECT_NE(TraceText().find("Sender export file has been closed"), std::string::npos);
    EXPECT_TRUE(services.rowAddresses.empty()) << "New does not re-read the interfaces";
}

// Covers the two reasons to refuse, an active connection and file serving that will not stop, each
// with and without a scenario. In all four the image and the path must stay untouched.
TEST_F(ContextFilesTest, FileNewRefusals) {
    struct Case {
        bool active;
        bool stopSucceeds;
        bool scenario;
        // Null means that no box may appear, because a scenario is running and errorText carries
        // the message instead.
        const char* box;
        const char* errorText;
    };
    const Case cases[] = {
        {true, true, false,
         "You should stop all incoming and outgoing connections before resetting the current context.", ""},
        {true, true, true, nullptr,
         "Load a new context failed! You should stop all incoming and outgoing connections before resetting "
         "the "
         "current context."},
        {false, false, false, "File downloading is in progress. Please retry later.", ""},
        {false, false, true, nullptr, "Load a new context failed! File downloading is in progress."},
    };
    for (const Case& c : cases) {
        FillDefaultContext(live, 0);
        // Marking the defaults as saved first makes clearOnStop the one unsaved change in each
        // case.
        MarkContextSaved(state);
        live.clearOnStop = 1;
        state.currentPath = "/keep.ctx";
        const auto before = std::make_unique<ContextImage>(live);
        services.active = c.active;
        services.stopSucceeds = c.stopSucceeds;
        services.scenario = c.scenario;
        // Directs the scenario's error text to the sender side, where it is checked below.
        services.loadPartSender = true;
        services.senderError.clear();
        prompt.Clear();
        prompt.Answer({PromptAnswer::No});

        OnFileNew(state, services, reset);

        EXPECT_TRUE(Same(live, *before));
        EXPECT_EQ(state.currentPath, "/keep.ctx");
        EXPECT_EQ(services.senderError, c.errorText);
        if (c.box != nullptr) {
            ASSERT_FALSE(prompt.Requests().empty());
            // Looks at the last box, since the save question may come before the refusal.
            EXPECT_EQ(prompt.Requests().back().text, c.box);
            EXPECT_EQ(prompt.Requests().back().icon, c.active ? PromptIcon::Warning : PromptIcon::Error);
        } else {
            EXPECT_TRUE(prompt.Requests().empty());
        }
    }
    EXPECT_TRUE(resets.empty());
}

// During a scenario New works like a partial load: it restores the defaults of the side chosen by
// loadPartSender and leaves the other side and the shared settings alone.
TEST_F(ContextFilesTest, FileNewDuringScenarioResetsOnlyTheAddressedPart) {
    services.scenario = true;
    services.loadPartSender = false;
    live.ReceiverCnx[4].port = 9;
    live.SenderCnx[4].port = 8;
    live.graphView = 1;

    OnFileNew(state, services, reset);

    EXPECT_TRUE(prompt.Requests().empty()) << "no question while a scenario runs";
    // The default port of receiver row 4, replacing the 9 set above.
    EXPECT_EQ(live.ReceiverCnx[4].port, 2009);
    EXPECT_EQ(live.SenderCnx[4].port, 8);
    EXPECT_EQ(live.graphView, 1);
    // The sender port and graphView edits are still in the live image, yet the whole image now
    // counts as saved.
    EXPECT_FALSE(ContextModified(state));
    EXPECT_TRUE(resets.empty());
}

// The file is never created, so seeing the refusal text rather than a read error shows that the
// connection check comes before any reading.
TEST_F(ContextFilesTest, OpenAndRecentListRefuseWhileAConnectionIsActive) {
    services.active = true;
    services.openPath = dir.file("never.ctx");
    OnFileOpen(state, services, reset);
    // Returns true even though the document was refused, so the result does not tell whether it
    // was loaded.
    EXPECT_TRUE(OpenDocumentFile(state, services, dir.file("never.ctx"), reset));
    const std::string text =
        "You should stop all incoming and outgoing connections before openning a context.";
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{text, text}));
    // The refusal also comes before file serving is stopped, so nothing needs restarting.
    EXPECT_TRUE(services.stopCalls.empty());
}

// No open path is set, so the dialog acts as cancelled. Serving is stopped before the dialog is
// shown and must therefore be restarted on this way out too.
TEST_F(ContextFilesTest, OpenCancelledRestartsFileServing) {
    OnFileOpen(state, services, reset);
    EXPECT_EQ(services.stopCalls, std::vector<bool>{false});
    EXPECT_EQ(services.restarts, 1);
    EXPECT_TRUE(services.recent.empty());
}

TEST_F(ContextFilesTest, AskSaveIfModifiedRule) {
    // Unchanged, or the session ends: nothing is asked.
    AskSaveIfModified(state, services);
    // Makes the context modified, so the ending session is the sole reason why no question
    // appears.
    live.graphShowsSum = 1;
    services.sessionEnding = true;
    AskSaveIfModified(state, services);
    EXPECT_TRUE(prompt.Requests().empty());
    services.sessionEnding = false;

    // No: nothing saved and the caller goes on.
    prompt.Answer({PromptAnswer::No});
    AskSaveIfModified(state, services);
    EXPECT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNo);
    EXPECT_TRUE(services.saveDialogInitial.empty());
    EXPECT_TRUE(ContextModified(state));

    // Yes opens the Save dialog even when the context has a path.
    state.currentPath = dir.file("current.ctx");
    // Differs from the current path, so the checks can tell the path offered by the dialog from
    // the one adopted after the save.
    const std::string target = dir.file("chosen.ctx");
    services.savePaths = {target};
    prompt.Answer({PromptAnswer::Yes});
    AskSaveIfModified(state, services);
    EXPECT_EQ(services.saveDialogInitial, std::vector<std::string>{dir.file("current.ctx")});
    EXPECT_EQ(test::ReadFile(target), Bytes(live));
    EXPECT_FALSE(ContextModified(state));
    EXPECT_EQ(state.currentPath, target);
    EXPECT_EQ(services.recent, std::vector<std::string>{target});
}

TEST_F(ContextFilesTest, FailedSaveOfChangesAsksAgainInsteadOfDroppingThem) {
    live.graphView = 2;
    // The parent folder does not exist, so creating the file fails.
    const std::string bad = dir.file("missing-folder/x.ctx");
    services.savePaths = {bad};
    // Yes starts the save, Ok closes the error box, and the question then returns because the
    // change is still unsaved. The final No ends that loop.
    prompt.Answer({PromptAnswer::Yes, PromptAnswer::Ok, PromptAnswer::No});

    AskSaveIfModified(state, services);

    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"Would you like to save the parameters changes?",
                                                        "Can't create the context file.",
                                                        "Would you like to save the parameters changes?"}));
    EXPECT_TRUE(ContextModified(state));
    EXPECT_EQ(services.recent, std::vector<std::string>{bad})
        << "Save As lists the path even when the write fails";
}

TEST_F(ContextFilesTest, SaveWithoutPathGoesThroughSaveAs) {
    // With no current path Save opens the Save As dialog with an empty initial path, and
    // cancelling it makes Save return false.
    EXPECT_FALSE(OnFileSave(state, services)); // dialog cancelled
    EXPECT_EQ(services.saveDialogInitial, std::vector<std::string>{""});
    EXPECT_EQ(services.title, kTitle);

    const std::string path = dir.file("s.ctx");
    services.savePaths = {path};
    live.clearOnStop = 1;
    EXPECT_TRUE(OnFileSave(state, services));
    EXPECT_EQ(test::ReadFile(path), Bytes(live));
    EXPECT_EQ(services.title, std::string(kTitle) + " - " + path);
    EXPECT_FALSE(ContextModified(state));
}

// The file-size limit makes the write itself fail half-way, as a full disk would.
TEST_F(ContextFilesTest, FailedSaveKeepsThePreviousFileAndTheChange) {
    const std::string path = dir.file("keep.ctx");
    // Writes a good file first, so there is earlier content that the failed save must leave
    // intact.
    ASSERT_TRUE(SaveContextFile(path, live));
    const std::string before = test::ReadFile(path);
    state.currentPath = path;
    live.graphView = 1;

    // The size limit applies to all files this process writes, so the trace file is closed before
    // it is lowered.
    CloseTraceFile();
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit returns an
    // error that the save code can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // Far below the image size, since even 40600 bytes count as cut short. Only the soft limit is
    // lowered, so the old value can be set again without extra rights.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = OnFileSave(state, services);
    // Limit and handler are restored before any expectation runs, so the checks and their output
    // are not affected by them. The result is kept in saved for that reason.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Can't create the context file."});
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(ContextModified(state));
    EXPECT_EQ(test::ReadFile(path), before);
    // The failed save may not leave a partial or temporary file in the folder. The trace log is
    // allowed because the fixture keeps it there.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(entry.path().filename() == "keep.ctx" || entry.path().filename() == "trace.log")
            << "left behind: " << entry.path();
    }
}

TEST_F(ContextFilesTest, InterfaceTextAddresses) {
    struct Case {
        const char* text;
        bool hasIPv4;
        const char* ipv4;
        bool hasIPv6;
        const char* ipv6;
    };
    const Case cases[] = {
        {"LAN (IPv4 Address: 10.0.0.5 - IPv6 Address: fe80::1)", true, "10.0.0.5", true, "fe80::1"},
        {"LAN (IPv4 Address: 192.168.1.10)", true, "192.168.1.10", false, nullptr},
        {"Wifi (IPv6 Address: 2001:db8::5)", false, nullptr, true, "2001:db8::5"},
        {"LAN (IPv4 Address: 10.0.0.5 - IPv6 Address: zz::1)", true, "10.0.0.5", false, nullptr},
        {"cut IPv4 Address:", true, "0.0.0.0", false, nullptr},
        {"cut IPv6 Address:", false, nullptr, false, nullptr},
        {"", false, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const InterfaceTextAddresses a = AddressesFromInterfaceText(c.text);
        EXPECT_EQ(a.hasIPv4, c.hasIPv4);
        // The expected text is null when the family is absent, so it is converted only when an
        // address is expected.
        if (c.hasIPv4) {
            EXPECT_EQ(a.ipv4, inet_addr(c.ipv4));
        }
        EXPECT_EQ(a.hasIPv6, c.hasIPv6);
        if (c.hasIPv6) {
            in6_addr expected{};
            ASSERT_EQ(inet_pton(AF_INET6, c.ipv6, &expected), 1);
            // Compares the 16 raw bytes in network order, so the way the address was written does
            // not matter.
            EXPECT_EQ(std::memcmp(a.ipv6, &expected, 16), 0);
        }
    }
    // Checked once after the loop, because the trace collects the lines of all cases.
    EXPECT_NE(TraceText().find("Open context : Problem with IPv6 name resolution. Return code "),
              std::string::npos);
}

// Probes the edges of each range. Columns -1 to 12 pass through and others become -1, so 13 and -7
// both give -1. Law indexes end at 19, and the two ports lie just outside 1 to 65535.
TEST(ContextValues, OutOfRangeValuesAreRecognised) {
    EXPECT_EQ(SafeStatisticColumn(-1), -1);
    EXPECT_EQ(SafeStatisticColumn(12), 12);
    EXPECT_EQ(SafeStatisticColumn(13), -1);
    EXPECT_EQ(SafeStatisticColumn(-7), -1);
    EXPECT_TRUE(IsValidLawIndex(19));
    EXPECT_FALSE(IsValidLawIndex(20));
    EXPECT_FALSE(IsValidLawIndex(-1));
    EXPECT_FALSE(IsValidProtocol(4));
    EXPECT_FALSE(IsValidReceiverMode(6));
    EXPECT_FALSE(IsValidPort(0));
    EXPECT_FALSE(IsValidPort(65536));
}

} // namespace
} // namespace ondara
