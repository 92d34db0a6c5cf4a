// The export parameters dialog of both parts and the column chooser, driven by mouse and keys.

#include "tests/statistics_widgets/widgets_test_support.h"

#include "common/widgets/my_edit.h"
#include "main_program/statistics/widgets/column_chooser_dialog.h"
#include "main_program/statistics/widgets/export_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ondara {
namespace {

// Each test gets a fresh image in which both parts know their part number and the Sender part
// already names a file, so that a Receiver dialog can run into a clash of names. Tests build their
// dialogs as locals, which are destroyed before the members they refer to.
class ExportDialogTest : public ::testing::Test {
protected:
    ExportDialogTest() {
        image->SenderExportParameters.part = 0;
        image->ReceiverExportParameters.part = 1;
        // Only the name is set, the file itself is not created. A later test relies on that when
        // it checks that no Sender.log exists after OK.
        CopyText(image->SenderExportParameters.fileName, dir.file("Sender.log"));
        image->SenderExportParameters.maxSizeMB = 10;
    }
    // Replaces the text of a field as a user does: select all, type.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        // Typing an empty text would send no key at all and leave the old text selected in the
        // field, so clearing it needs a key of its own.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            // Real key events replace the selection and pass through the input limits of the
            // field, one character at a time.
            QTest::keyClicks(edit, text);
        }
    }

    test::TempDir dir;
    // No dialog is given this object, yet the messages they show are read from it, so it belongs
    // in the fixture even for tests that never name it.
    test::RecordingPrompt prompt;
    test::RecordingHelp help;
    std::unique_ptr<ContextImage> image = test::DefaultImage();
};

TEST_F(ExportDialogTest, ReceiverOkCreatesTheFileAndStoresTheChoice) {
    // A reference into the image: the checks below read directly what the dialog has written, and
    // when.
    ExportParameters& params = image->ReceiverExportParameters;
    CExportSenderStats dialog(params, nullptr, *image, 0, test::NoScenario, help, test::NoFileChosen);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Ondara V2 Vareveze - Export Receiver Statistics (Application Level)");
    EXPECT_EQ(dialog.EnableBox()->text(), "Enable the export of Receiver statistics");
    // Number 8 has this title in the Receiver part; the column titles of the Receiver pages use
    // the same number for it.
    EXPECT_EQ(dialog.StatisticBox(8)->text(), "Data Not Echoed");
    // The image starts with the export off, so the fields stay locked until the box is marked.
    EXPECT_FALSE(dialog.FileNameEdit()->isEnabled());
    test::ClickMark(dialog.EnableBox());
    EXPECT_TRUE(dialog.FileNameEdit()->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled()); // no file, no connection, no statistic

    // The other part's file, letter for letter: refused with 231, nothing stored.
    Type(dialog.FileNameEdit(), QString::fromStdString(dir.file("Sender.log")));
    test::ClickMark(dialog.ConnectionBox(2));
    // File and connection are given, but one missing choice is enough to keep OK off.
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    test::ClickMark(dialog.StatisticBox(4));
    Type(dialog.SizeEdit(), QStringLiteral("25"));
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Fatal on purpose: the next check indexes the first message and must not run on an empty
    // list.
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0],
              "You can't specify the same filename as in the \"Export Sender Statistics\".");
    // After the refusal the whole name is selected, so the next key typed replaces it.
    EXPECT_EQ(dialog.FileNameEdit()->selectedText(), dialog.FileNameEdit()->text());
    // The marks made so far live in the dialog alone; a refused OK must not leave half of them in
    // the parameters.
    EXPECT_EQ(params.enabled, 0);
    EXPECT_EQ(params.connections[2], 0);

    // Another case of letters is another file.
    const std::string file = dir.file("sender.log");
    Type(dialog.FileNameEdit(), QString::fromStdString(file));
    // Only the name was retyped. The connection, the statistic and the size of 25 survived the
    // refusal and are stored by this second OK.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(file));
    // OK creates the file but writes nothing to it yet.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(params.enabled, 1);
    EXPECT_EQ(params.connections[2], 1);
    EXPECT_EQ(params.statistics[4], 1);
    EXPECT_EQ(params.maxSizeMB, 25);
    EXPECT_EQ(TextString(params.fileName), file);
}

TEST_F(ExportDialogTest, UncheckingStoresOnlyTheSwitchAndNoneCancelLeavesTheMark) {
    ExportParameters& params = image->SenderExportParameters;
    params.enabled = 1;
    params.connections[0] = 1;
    params.statistics[0] = 1;
    {
        // The inner block destroys this dialog before a second one is opened on the same
        // parameters.
        CExportSenderStats dialog(params, nullptr, *image, 0, test::NoScenario, help, test::NoFileChosen);
        dialog.show();
        EXPECT_TRUE(dialog.ConnectionBox(0)->isChecked());
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        // The box starts marked because enabled is 1, so this click removes the mark.
        test::ClickMark(dialog.EnableBox());
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(params.enabled, 0);
    // With the export switched off, OK leaves the connection and the file name as they were, ready
    // for the next time it is switched on.
    EXPECT_EQ(params.connections[0], 1);
    EXPECT_EQ(TextString(params.fileName), dir.file("Sender.log"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Sender.log"))); // no file touched

    CExportSenderStats dialog(params, nullptr, *image, 0, test::NoScenario, help, test::NoFileChosen);
    dialog.show();
    // The export is off by now, so the same click marks the box this time, and the stored
    // connection is offered again.
    test::ClickMark(dialog.EnableBox());
    QTest::mouseClick(dialog.NoneButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(params.anyConnection, 0);
    dialog.reject();
    // After Cancel the two fields may disagree: the connection keeps its 1 while anyConnection is
    // 0.
    EXPECT_EQ(params.connections[0], 1);
    EXPECT_EQ(params.anyConnection, 0);
}

TEST_F(ExportDialogTest, SizeFieldBrowseHelpAndBinaryUnits) {
    ExportParameters& params = image->SenderExportParameters;
    params.enabled = 1;
    params.connections[1] = 1;
    params.statistics[1] = 1;
    const std::string big = dir.file("big.Log");
    std::vector<std::string> browsedFrom;
    // The callback stands in for the file dialog. It captures big and browsedFrom by reference, so
    // both have to be declared before the dialog. The 1 in front of it, where other tests pass 0,
    // selects binary units.
    CExportSenderStats dialog(params, nullptr, *image, 1, test::NoScenario, help,
                              [&](QWidget*, const std::string& initialPath) {
                                  browsedFrom.push_back(initialPath);
                                  return std::optional<std::string>(big);
                              });
    dialog.show();
    EXPECT_EQ(dialog.SizeLabel()->text(), "Max Size (1 to 999 MiB):");
    Type(dialog.SizeEdit(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    Type(dialog.SizeEdit(), QStringLiteral("1234"));
    // The fourth key is dropped, and the 123 that is left lies within 1 to 999, hence OK comes on.
    EXPECT_EQ(dialog.SizeEdit()->text(), "123"); // three characters at most
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // A file of exactly 1 MiB passes a limit of 1 with binary units; one byte more does not.
    test::WriteFile(big, std::string(1048577, 'x'));
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(browsedFrom, std::vector<std::string>{dir.file("Sender.log")}); // from the file named
    EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), big);
    // The cursor ends up one place before the end: for a path of 20 characters it is at 19.
    EXPECT_EQ(dialog.FileNameEdit()->cursorPosition(), static_cast<int>(big.size()) - 1);
    Type(dialog.SizeEdit(), QStringLiteral("1"));
    // A limit of 1 allows 1 x 1048576 bytes, and the file has 1048577.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The export stats file " + big + " has reached the maximum size defined.");
    EXPECT_EQ(dialog.focusWidget(), dialog.SizeEdit());
    ::truncate(big.c_str(), 1048576);
    // Nothing is retyped here: OK measures the file again on each click, and 1048576 bytes are not
    // above the limit.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    image->ReceiverExportParameters.part = 1;
    CExportSenderStats receiver(image->ReceiverExportParameters, nullptr, *image, 0, test::NoScenario, help,
                                test::NoFileChosen);
    receiver.show();
    // This dialog was accepted and is hidden by now; the click is sent straight to its button all
    // the same.
    QTest::mouseClick(dialog.HelpButton(), Qt::LeftButton);
    QTest::mouseClick(receiver.HelpButton(), Qt::LeftButton);
    EXPECT_EQ(help.keys, (std::vector<std::string>{"HELP-EXPORTSTATS-SENDER", "HELP-EXPORTSTATS-RECEIVER"}));
}

TEST(ColumnChooserDialog, ReceiverLimitRedListAndCancel) {
    auto image = test::DefaultImage();
    const std::vector<std::int32_t> before(std::begin(image->ReceiverStatsColumns),
                                           std::end(image->ReceiverStatsColumns));
    CChooseColumns chooser(false, nullptr, *image);
    chooser.show();
    EXPECT_EQ(chooser.windowTitle(),
              "Ondara V2 Vareveze - Receiver Statistics (Application Data Statistics) - Show Columns");
    // Items of a list are no widgets, so the click goes to the viewport, at the middle of the
    // rectangle that the row occupies there.
    auto click = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(row)).center());
    };
    // A sixth column: OK off, the chosen list red.
    click(chooser.SourceList(1), 0);
    EXPECT_TRUE(chooser.AddButton()->isEnabled());
    EXPECT_FALSE(chooser.HelpLabel()->text().isEmpty());
    QTest::mouseClick(chooser.AddButton(), Qt::LeftButton);
    // Five columns are chosen by default, which is also the most the Receiver part accepts.
    EXPECT_EQ(chooser.ChosenList()->count(), 6);
    EXPECT_FALSE(chooser.OkButton()->isEnabled());
    EXPECT_EQ(ColorRefOf(chooser.ChosenList()->palette().color(QPalette::Text)), kRedText);
    // Adding leaves nothing selected, so the help text falls back to this sentence.
    EXPECT_EQ(chooser.HelpLabel()->text(), "No column has been selected.");
    click(chooser.ChosenList(), 5);
    // Row 5 is the last of six and has nowhere further down to go.
    EXPECT_FALSE(chooser.MoveDownButton()->isEnabled());
    // Back to five columns, which lifts the block on OK and restores the black text.
    QTest::mouseClick(chooser.RemoveButton(), Qt::LeftButton);
    EXPECT_TRUE(chooser.OkButton()->isEnabled());
    EXPECT_EQ(ColorRefOf(chooser.ChosenList()->palette().color(QPalette::Text)), kBlackText);
    chooser.reject();
    // Adding and removing worked on the lists of the dialog, so Cancel has nothing to undo in the
    // image.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), image->ReceiverStatsColumns));
}

} // namespace
} // namespace ondara
