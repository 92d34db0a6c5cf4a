/*
 * Checks the rules of the export Parameters dialog without a window: which entries enable OK, and
 * what ApplyExportDialog does with a confirmed input. The fixture holds one record for each part
 * and an input that needs only a file name. ApplyExportDialog takes the edited record first and
 * the other part's second; real files in a temporary directory show its effect on disk.
 */
#include "main_program/statistics/export_parameters_rules.h"

#include "common/text_field.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace ondara {
namespace {

class ExportParametersRules : public ::testing::Test {
protected:
    ExportParametersRules() {
        sender.part = 0;
        receiver.part = 1;
        CopyText(sender.fileName, dir.file("sender.log"));
        CopyText(receiver.fileName, dir.file("Receiver.log"));
        sender.maxSizeMB = 10;
        input.enableChecked = true;
        input.sizeText = "10";
        input.connections[0] = true;
        input.statistics[12] = true;
    }
    test::TempDir dir;
    ExportParameters sender{};
    ExportParameters receiver{};
    ExportDialogInput input;
};

TEST_F(ExportParametersRules, OkButtonAndSizeField) {
    EXPECT_TRUE(ExportOkEnabled("a.log", true, true, "1"));
    EXPECT_FALSE(ExportOkEnabled("", true, true, "1"));
    EXPECT_FALSE(ExportOkEnabled("a.log", false, true, "1"));
    EXPECT_FALSE(ExportOkEnabled("a.log", true, true, "0"));
    EXPECT_TRUE(ExportSizeValid("999"));
    EXPECT_FALSE(ExportSizeValid("1000"));
    EXPECT_FALSE(ExportSizeValid("0"));
    // Reading stops at the first character that is not a digit, so "12x" gives 12 and not a
    // failure.
    EXPECT_EQ(ReadDecimalText("12x"), 12);
}

TEST_F(ExportParametersRules, SameFileAsTheOtherPartIsRefusedExactly) {
    input.fileName = dir.file("Receiver.log");
    ExportDialogOutcome out = ApplyExportDialog(sender, receiver, input, 0);
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.message, "You can't specify the same filename as in the \"Export Receiver Statistics\".");
    // The input asks for connection 0, so a 0 here shows that the refusal came before the choices
    // were stored.
    EXPECT_EQ(sender.connections[0], 0);
    input.fileName = dir.file("sender.log");
    out = ApplyExportDialog(receiver, sender, input, 0);
    EXPECT_EQ(out.message, "You can't specify the same filename as in the \"Export Sender Statistics\".");
    input.fileName = dir.file("receiver.log"); // differs in case only
    EXPECT_TRUE(ApplyExportDialog(sender, receiver, input, 0).accepted);
}

TEST_F(ExportParametersRules, NewNameIsCreatedAndStored) {
    input.fileName = dir.file("new.log");
    input.sizeText = "25";
    const ExportDialogOutcome out = ApplyExportDialog(sender, receiver, input, 0);
    EXPECT_TRUE(out.accepted);
    // Accepting the dialog already creates the file; no writer has run at this point.
    EXPECT_EQ(::access(input.fileName.c_str(), F_OK), 0);
    EXPECT_EQ(TextOf(sender.fileName), input.fileName);
    EXPECT_EQ(sender.maxSizeMB, 25);
    EXPECT_EQ(sender.connections[0], 1);
    EXPECT_EQ(sender.statistics[12], 1);
    EXPECT_EQ(sender.enabled, 1);
}

TEST_F(ExportParametersRules, SizeAndOpenFailures) {
    input.fileName = dir.file("big.log");
    test::WriteFile(input.fileName, "");
    ASSERT_EQ(::truncate(input.fileName.c_str(), 10000000), 0);
    EXPECT_TRUE(ApplyExportDialog(sender, receiver, input, 0).accepted); // exactly the limit
    // The accepted call above stored big.log in the sender; clearing it makes the next call see a
    // name that differs from the stored one.
    CopyText(sender.fileName, "");
    // With 0 as the last argument a size of 10 means 10 * 1000000 = 10000000 bytes, so this file
    // is one byte over.
    ASSERT_EQ(::truncate(input.fileName.c_str(), 10000001), 0);
    ExportDialogOutcome out = ApplyExportDialog(sender, receiver, input, 0);
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.focus, ExportDialogFocus::Size);
    EXPECT_EQ(out.message,
              "The export stats file " + input.fileName + " has reached the maximum size defined.");
    // The parent directories do not exist and are not created, so the open itself fails.
    input.fileName = dir.file("no/such/x.log");
    out = ApplyExportDialog(sender, receiver, input, 0);
    EXPECT_EQ(out.focus, ExportDialogFocus::FileName);
    EXPECT_EQ(out.message, "Ondara V2 can't open the export statistics file '" + input.fileName +
                               "'. Export of Statistics has been aborted.");
}

TEST_F(ExportParametersRules, UncheckedStoresOnlyEnabled) {
    sender.enabled = 1;
    const ExportParameters before = sender;
    input.enableChecked = false;
    input.fileName = dir.file("never.log");
    EXPECT_TRUE(ApplyExportDialog(sender, receiver, input, 0).accepted);
    EXPECT_EQ(sender.enabled, 0);
    EXPECT_EQ(TextOf(sender.fileName), TextOf(before.fileName));
    EXPECT_EQ(sender.connections[0], 0);
    // The unchecked path must leave the disk alone: the name typed was neither stored nor created.
    EXPECT_NE(::access(input.fileName.c_str(), F_OK), 0);
}

} // namespace
} // namespace ondara
