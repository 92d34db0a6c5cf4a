// Export files named after a FIFO or a device: every opener refuses them at once with the
// can't-open text, and none of them waits for a reader.

#include "main_program/statistics/export_parameters_rules.h"
#include "main_program/statistics/export_writer.h"
#include "main_program/statistics/sender_statistics_state.h"

#include "common/text_field.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/fake_sender_statistics_services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

class NoLauncher final : public SendThreadLauncher {
public:
    // These tests exercise only the export, so no row ever gets a send thread.
    int Start(int) override { return kToggleNoThread; }
    void Stop(int) override {}
};

// Gives each test a fresh FIFO in a temporary folder. Opening a FIFO for writing normally blocks
// until a reader is there, so the calls that might hang are run through Bounded.
class ExportFifo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }
    void TearDown() override {
        // The reader stays at -1 in tests that never attach one.
        if (reader >= 0) {
            ::close(reader);
        }
    }
    // Opens the FIFO's read end, so that a blocking open for writing would succeed.
    void AttachReader() { reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

    // Runs f with a bound; a call that hangs is released by a reader and fails the test.
    template <typename F> auto Bounded(F f) {
        // The async policy forces a separate thread. A deferred call would never become ready
        // within the wait and would be taken for a hang.
        auto result = std::async(std::launch::async, f);
        if (result.wait_for(5s) != std::future_status::ready) {
            // A non-blocking open of the read end returns at once even with no writer, and its
            // presence lets a blocked open for writing go on.
            const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ADD_FAILURE() << "the open waited for a reader";
            // Waits for f to finish while the reader is still open; closing it earlier could leave
            // the call blocked.
            auto value = result.get();
            ::close(release);
            return value;
        }
        return result.get();
    }

    test::IdleTraffic reset;
    test::TempDir dir;
    test::RecordingPrompt prompt;
    std::string fifo = dir.file("export.fifo");
    int reader = -1;
};

TEST_F(ExportFifo, TheDescriptorIsRefusedWithOrWithoutAReader) {
    // Without a reader, a non-blocking open for writing fails by itself. With one it can succeed,
    // so the refusal then has to come from the kind of file. The order matters, as the reader
    // stays attached until TearDown.
    for (bool withReader : {false, true}) {
        if (withReader) {
            AttachReader();
            ASSERT_GE(reader, 0);
        }
        int error = 0;
        const platform::UniqueFd fd = Bounded([&] { return OpenExportFileDescriptor(fifo, &error); });
        EXPECT_FALSE(fd.Valid()) << "reader " << withReader;
        EXPECT_NE(error, 0);
    }
    int error = 0;
    EXPECT_FALSE(OpenExportFileDescriptor("/dev/null", &error).Valid()); // a device is no export file
    EXPECT_FALSE(OpenExportFileDescriptor(dir.path(), &error).Valid());  // nor is a folder
    // A plain name in the same folder is accepted, which shows that the refusals above come from
    // the kind of file and not from the place.
    const platform::UniqueFd fd = OpenExportFileDescriptor(dir.file("plain.log"), &error);
    ASSERT_TRUE(fd.Valid());
    // A regular file's descriptor blocks as usual (the non-blocking open flag is gone).
    EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(ExportFifo, TheWriterShowsTheCannotOpenTextAndStops) {
    // With a reader present, the open can't fail merely for lack of one.
    AttachReader();
    test::CountingEvents events;
    const auto traffic = TrafficState::Make();
    const std::atomic<std::uint32_t> usedUnit{0};
    ExportWriter writer(*traffic, usedUnit, true, events, test::ExampleTime);
    ExportParameters params{};
    CopyText(params.fileName, fifo);
    params.maxSizeMB = 10;
    params.defined = 1;
    EXPECT_EQ(Bounded([&] { return writer.Open(params); }), kExportCannotOpen);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(events.stopped, 1);
    // The refused open changes the caller's parameters: defined goes from 1 to 0, so the export no
    // longer counts as set up.
    EXPECT_EQ(params.defined, 0);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Ondara V2 can't open the export statistics file '" + fifo +
                                     "'. Export of Statistics has been aborted.");
}

TEST_F(ExportFifo, TheDialogRefusesTheNameAndStoresNothing) {
    ExportParameters sender{};
    ExportParameters receiver{};
    sender.part = 0;
    receiver.part = 1;
    sender.maxSizeMB = 10;
    ExportDialogInput input;
    input.enableChecked = true;
    input.fileName = fifo;
    input.sizeText = "20";
    input.connections[0] = true;
    input.statistics[0] = true;
    // The dialog's values differ from the stored ones (size 20 against 10, first connection
    // ticked), so that a partial store would show in the checks below.
    const ExportDialogOutcome out = Bounded([&] { return ApplyExportDialog(sender, receiver, input, 0); });
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.focus, ExportDialogFocus::FileName);
    EXPECT_EQ(out.message, "Ondara V2 can't open the export statistics file '" + fifo +
                               "'. Export of Statistics has been aborted.");
    // The old size, the unticked connection and the empty name show that a refused file name keeps
    // the other, valid inputs from being stored as well.
    EXPECT_EQ(sender.maxSizeMB, 10);
    EXPECT_EQ(sender.connections[0], 0);
    EXPECT_EQ(TextString(sender.fileName), "");
}

TEST_F(ExportFifo, TheSenderPageExportStartAnswersCannotOpen) {
    auto context = test::DefaultContext();
    ContextImage* image = &context->LiveContextImage;
    NoLauncher launcher;
    test::FakeSenderStatisticsServices services;
    SenderStatisticsState state(reset.traffic, launcher, services, *context);
    CopyText(image->SenderExportParameters.fileName, fifo);
    image->SenderExportParameters.maxSizeMB = 10;
    // The export is enabled and defined, with a size and a name, so that the FIFO is what decides
    // the answer.
    image->SenderExportParameters.enabled = 1;
    image->SenderExportParameters.defined = 1;
    EXPECT_EQ(Bounded([&] { return state.StartExport(); }), kStartExportCannotOpen);
    EXPECT_FALSE(state.ExportRunning());
    EXPECT_EQ(state.ExportStatus(), kExportStopped);
    // The second way to start is tried after the first has failed. It answers with the code that
    // the writer's Open returns, not with one of StartExport's own codes.
    EXPECT_EQ(Bounded([&] { return state.OnStartExport(); }), kExportCannotOpen);
}

} // namespace
} // namespace ondara
