// The receiver export group of the page: the Parameters dialog, the export opened by Start
// Receiving and closed by Stop Receiving, the four status texts in their colours, a file at its
// size limit (19, and "Export is stopped" when it fills during the run) and a file that cannot
// be opened (17).

#include "common/prompt.h"
#include "common/widgets/color_ref.h"
#include "main_program/controls/gradient_progress.h"
#include "main_program/statistics/sender_statistics_state.h"
#include "main_program/statistics/widgets/export_dialog.h"
#include "tests/receiver_page/receiver_page_fixture.h"
#include "tests/support/export_rows.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/trace_to_file.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace ondara {
namespace {

using test::OnNextModal;
using test::WaitUntil;

using test::RecordingPrompt;

ColorRef TextColour(const QWidget* w) {
    return ColorRefOf(w->palette().color(QPalette::Active, QPalette::Text));
}

void ClickMark(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

class ReceiverExport : public test::ReceiverPageFixture {
protected:
    // Row #01 a UDP Absorber on a free port, exported with its Rx figures.
    void SetUpExportedRow(const std::string& file, std::int32_t maxSizeMB = 10) {
        port = test::FreePort();
        image.refreshPeriod = 1;
        Record(0).receiverMode = kReceiverAbsorber;
        Record(0).protocol = kProtocolUdp;
        Record(0).port = port;
        ExportParameters& e = image.ReceiverExportParameters;
        e.part = 1;
        e.defined = 1;
        e.enabled = 1;
        e.anyConnection = 1;
        e.anyStatistic = 1;
        e.connections[0] = 1;
        e.statistics[4] = e.statistics[5] = 1;
        e.maxSizeMB = maxSizeMB;
        CopyText(e.fileName, file);
    }
    // One periodic refresh, as the main window's tick gives it.
    void Tick() {
        tickMs += 1000;
        job->Tick(tickMs);
        QApplication::processEvents();
    }
    CMyEdit* Status() const { return page->ExportStatusText(); }

    RecordingPrompt prompt;
    test::TempDir dir;
    int port = 0;
    std::uint64_t tickMs = 0;
};

TEST_F(ReceiverExport, ParametersDialogDefinesTheExport) {
    Show();
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is disabled"));
    EXPECT_EQ(TextColour(Status()), kBlackText);
    EXPECT_FALSE(page->ActivityBar()->isVisible());
    EXPECT_FALSE(page->ExportStartButton()->isVisible());
    EXPECT_FALSE(page->ExportStopButton()->isVisible());

    const std::string file = dir.file("receiver export.log");
    OnNextModal([file](QWidget* modal) {
        auto* dialog = qobject_cast<CExportSenderStats*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  "Ondara V2 Vareveze - Export Receiver Statistics (Application Level)");
        ClickMark(dialog->EnableBox());
        dialog->FileNameEdit()->setText(QString::fromStdString(file));
        ClickMark(dialog->ConnectionBox(0));
        ClickMark(dialog->StatisticBox(4));
        ASSERT_TRUE(dialog->OkButton()->isEnabled());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(page->ExportParametersButton());
    const ExportParameters& e = image.ReceiverExportParameters;
    EXPECT_EQ(e.part, 1);
    EXPECT_EQ(e.enabled, 1);
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is enabled"));
    EXPECT_EQ(TextColour(Status()), kNavyText);

    // OK leaving the export off: defined all the same, "Export is disabled".
    OnNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<CExportSenderStats*>(modal);
        ASSERT_NE(dialog, nullptr);
        ClickMark(dialog->EnableBox());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    Click(page->ExportParametersButton());
    EXPECT_EQ(e.enabled, 0);
    EXPECT_EQ(e.defined, 1);
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is disabled"));

    // Cancel changes nothing.
    OnNextModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
    Click(page->ExportParametersButton());
    EXPECT_EQ(e.enabled, 0);
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is disabled"));
}

TEST_F(ReceiverExport, StartReceivingRunsTheExportAndStopReceivingClosesIt) {
    const std::string file = dir.file("rx.log");
    SetUpExportedRow(file);
    Show();
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is enabled"));
    Click(page->StartButton());
    EXPECT_TRUE(job->ReceiverExportPage().ExportRunning());
    EXPECT_FALSE(page->ExportParametersButton()->isEnabled());
    // The row's thread reports its start: "Export is running", the bar moves.
    ASSERT_TRUE(WaitUntil([&] { return Status()->text() == QStringLiteral("Export is running"); }));
    EXPECT_EQ(TextColour(Status()), kGreenText);
    EXPECT_TRUE(page->ActivityBar()->isVisible());
    const int position = page->ActivityBar()->GetPos();
    ASSERT_TRUE(WaitUntil([&] { return page->ActivityBar()->GetPos() != position; }));
    EXPECT_FALSE(page->ExportStartButton()->isVisible());
    EXPECT_FALSE(page->ExportStopButton()->isVisible());
    Tick();
    Tick();
    ASSERT_TRUE(WaitUntil([&] {
        const std::string text = test::ReadFile(file);
        return text.find("Connection #01 (UDP)\t") != std::string::npos;
    })) << test::ReadFile(file);
    const std::string text = test::ReadFile(file);
    EXPECT_NE(text.find("Ondara V2 Vareveze Receiver\r\n"), std::string::npos);
    EXPECT_NE(text.find("Connection #01 (UDP) START\t"), std::string::npos);

    Click(page->StopButton());
    EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is enabled"));
    EXPECT_EQ(TextColour(Status()), kNavyText);
    EXPECT_FALSE(page->ActivityBar()->isVisible());
    EXPECT_TRUE(page->ExportParametersButton()->isEnabled());
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(ReceiverExport, AFileThatFillsUpStopsTheExportAndOneAtItsLimitIsRefusedWith19) {
    const std::string file = dir.file("full.log");
    SetUpExportedRow(file, 1);
    Show();
    Click(page->StartButton());
    ASSERT_TRUE(WaitUntil([&] { return Status()->text() == QStringLiteral("Export is running"); }));
    // The file grows past its limit of 1 MB behind the writer's back: the next periodic row
    // stops the export.
    {
        std::ofstream grow(file, std::ios::app | std::ios::binary);
        grow << std::string(1100000, 'x');
    }
    Tick();
    Tick();
    ASSERT_TRUE(WaitUntil([&] { return Status()->text() == QStringLiteral("Export is stopped"); }));
    EXPECT_EQ(TextColour(Status()), kRedText);
    EXPECT_FALSE(page->ActivityBar()->isVisible());
    EXPECT_FALSE(page->ExportParametersButton()->isEnabled());
    EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts().back(),
              "The export stats file " + file + " has reached the maximum size defined.");
    EXPECT_EQ(Record(0).receiverMode, kReceiverAbsorber);
    EXPECT_EQ(job->Traffic().ReceiverStatus[0].started.Load(), 1); // receiving goes on
    Click(page->StopButton());
    EXPECT_EQ(Status()->text(), QStringLiteral("Export is enabled"));

    // A remote command's export start on the full file: 19; Start Receiving then runs without it.
    EXPECT_EQ(job->ReceiverExportPage().StartExport(), kStartReceiverExportRefused);
    Click(page->StartButton());
    EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
    EXPECT_EQ(job->Traffic().ReceiverStatus[0].started.Load(), 1);
    Click(page->StopButton());
}

TEST_F(ReceiverExport, AFileThatCannotBeOpenedGives17AndReceivingStartsWithoutIt) {
    const std::string file = dir.file("no such folder/rx.log");
    SetUpExportedRow(file);
    Show();
    EXPECT_EQ(job->ReceiverExportPage().StartExport(), kStartReceiverExportCannotOpen);
    EXPECT_EQ(image.ReceiverExportParameters.defined, 0);
    // The box comes once the start has done its work.
    ASSERT_TRUE(WaitUntil([&] { return !prompt.Texts().empty(); }));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Ondara V2 can't open the export statistics file '" + file +
                                     "'. Export of Statistics has been aborted.");
    Click(page->StartButton());
    EXPECT_EQ(job->Traffic().ReceiverStatus[0].started.Load(), 1);
    EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
    Click(page->StopButton());
}

// However receiving began (the "-R" switch, the button, a remote command), the export's Parameters
// are greyed as the file opens and enabled again once the last connection ends; OK there while
// receiving never ends the export in silence: left enabled, the export goes on
// at once and the connections after it still have their rows; disabled, the page and the trace
// say that it ended.
TEST_F(ReceiverExport, OkInTheParametersWhileReceivingKeepsTheRowsComing) {
    struct Case {
        const char* name;
        std::function<bool()> start;
        bool disable; // the dialog turns the export off
    };
    const Case cases[] = {
        {"the -R switch", [this] { return job->StartReceiverIfAllowed(); }, false},
        {"Start Receiving",
         [this] {
             Click(page->StartButton());
             return job->Receivers().Running();
         },
         false},
        {"a remote command", [this] { return job->StartReceiver(); }, false},
        {"the -R switch, the export turned off", [this] { return job->StartReceiverIfAllowed(); }, true},
    };
    const std::string file = dir.file("rx.log");
    const test::TraceToFile tracing(dir.file("trace.log"), kTraceGeneral);
    ASSERT_TRUE(tracing.Opened());
    SetUpExportedRow(file);
    Record(0).protocol = kProtocolTcp;
    Record(0).receiverMode = kReceiverGenerator;
    Show();
    const ReceiverCnxStatus& row = job->Traffic().ReceiverStatus[0];
    // A connection comes and goes: its START and END rows are written (or, without an export,
    // nothing).
    const auto connection = [&](std::size_t rowsAfter) {
        {
            test::Socket peer = test::ConnectTcp(port);
            ASSERT_TRUE(peer.Valid());
            ASSERT_TRUE(WaitUntil([&] { return row.active.Load() != 0; }));
        }
        ASSERT_TRUE(WaitUntil([&] {
            return test::EventRows(test::ReadFile(file), 1).size() >= rowsAfter && row.active.Load() == 0;
        })) << test::ReadFile(file);
        // The last connection's end shows the export enabled again.
        ASSERT_TRUE(WaitUntil([&] { return page->ExportParametersButton()->isEnabled(); }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(file, "");
        test::WriteFile(dir.file("trace.log"), "");
        image.ReceiverExportParameters.enabled = 1;
        image.ReceiverExportParameters.defined = 1;
        ASSERT_TRUE(c.start());
        ASSERT_TRUE(job->ReceiverExportPage().ExportRunning());
        // However it began: greyed while receiving, until a row's last thread ends.
        QApplication::processEvents();
        EXPECT_FALSE(page->ExportParametersButton()->isEnabled());
        EXPECT_EQ(Status()->text(), QStringLiteral("Export is enabled"));
        connection(2);
        OnNextModal([&c](QWidget* modal) {
            auto* dialog = qobject_cast<CExportSenderStats*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (c.disable) {
                ClickMark(dialog->EnableBox());
            }
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        Click(page->ExportParametersButton());
        const std::string traced = test::ReadFile(dir.file("trace.log"));
        if (c.disable) {
            EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
            EXPECT_EQ(Status()->text(), QStringLiteral("Export is disabled"));
            EXPECT_NE(traced.find("Ondr:The receiver export to " + file + " ends: its parameters disable it"),
                      std::string::npos)
                << traced;
            connection(2);
            EXPECT_EQ(test::EventRows(test::ReadFile(file), 1).size(), 2u) << test::ReadFile(file);
        } else {
            EXPECT_TRUE(job->ReceiverExportPage().ExportRunning());
            QApplication::processEvents();
            EXPECT_FALSE(page->ExportParametersButton()->isEnabled());
            EXPECT_NE(traced.find("Ondr:The receiver export to " + file + " goes on with its new parameters"),
                      std::string::npos)
                << traced;
            // A new session, and the next connection's rows in it.
            connection(4);
            const std::string text = test::ReadFile(file);
            const std::size_t second = text.rfind("Starting session");
            ASSERT_NE(second, std::string::npos);
            ASSERT_NE(second, text.find("Starting session")) << text;
            EXPECT_EQ(test::EventRows(text.substr(second), 1).size(), 2u) << text;
        }
        job->StopReceiver();
        QApplication::processEvents();
        EXPECT_TRUE(page->ExportParametersButton()->isEnabled());
        EXPECT_FALSE(job->ReceiverExportPage().ExportRunning());
    }
}

} // namespace
} // namespace ondara
