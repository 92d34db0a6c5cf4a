// The unitary traffic parameters dialog offscreen on the live context, driven by mouse and keys.

#include "common/text_field.h"
#include "common/widgets/my_edit.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "main_program/core/formatting.h"
#include "main_program/parameters/unitary_dialog.h"
#include "tests/parameters_dialogs/dialog_test_support.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/recording_help.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <memory>

namespace ondara {
namespace {

using test::Child;
using test::Click;
using test::Type;

// The dialog is handed the image and fileBrowse when Open constructs it, so a test prepares both
// beforehand. Messages the dialog raises are read back from m_prompt through Requests.
class UnitaryDialogTest : public ::testing::Test {
protected:
    UnitaryDialogTest() { FillDefaultContext(image, 0); }

    std::unique_ptr<UnitaryParametersDialog> Open(int cnx, bool sender) {
        auto dialog = std::make_unique<UnitaryParametersDialog>(image, openers, m_help, cnx, sender, nullptr,
                                                                UnitaryEnvironment{}, fileBrowse);
        test::ShowActive(*dialog);
        return dialog;
    }

    CMyEdit* Field(const QWidget& d, const char* name) { return Child<CMyEdit>(d, name); }

    std::unique_ptr<ContextImage> m_image = std::make_unique<ContextImage>();
    ContextImage& image = *m_image;
    test::RecordingPrompt m_prompt;
    test::RecordingHelp m_help;
    test::FakeDialogOpeners openers;
    FileToSendBrowse fileBrowse; // what Open hands the dialog
};

// Saves the whole context before and after an edit and compares the bytes, which also finds a
// change in a field that the test does not name. Rows count from 0, so row 2 is connection #03 in
// the title.
TEST_F(UnitaryDialogTest, OkChangesOnlyTheRecordOfItsRowAndSide) {
    for (const bool sender : {true, false}) {
        // Undoes the edit of the previous pass.
        FillDefaultContext(image, 0);
        test::TempDir dir;
        ASSERT_TRUE(SaveContextFile(dir.file("before.ctx"), image));
        {
            auto d = Open(2, sender);
            EXPECT_EQ(
                d->windowTitle().toStdString(),
                sender
                    ? "Ondara V2 Vareveze - Traffic Generator Parameters for the Unitary Mode (connection "
                      "#03)"
                    : "Ondara V2 Vareveze - Traffic Generator Parameters for the Generator Mode (connection "
                      "#03)");
            Click(Child<QRadioButton>(*d, "sizeAlternatedRadio"));
            Type(Field(*d, "sizeAlternated1"), "300");
            Type(Field(*d, "sizeAlternated2"), "900");
            Click(Child<QRadioButton>(*d, "delayRandomRadio"));
            Type(Field(*d, "delayRandomMax"), "40");
            Type(Field(*d, "ttl"), "20");
            ASSERT_TRUE(d->OkButton()->isEnabled());
            Click(d->OkButton());
            EXPECT_EQ(d->result(), QDialog::Accepted);
            EXPECT_FALSE(d->isVisible());
        }
        ASSERT_TRUE(SaveContextFile(dir.file("after.ctx"), image));
        const std::string before = test::ReadFile(dir.file("before.ctx"));
        const std::string after = test::ReadFile(dir.file("after.ctx"));
        // The file has to be exactly as large as the struct, because the offsets below come from
        // the struct and are used in the file.
        ASSERT_EQ(before.size(), sizeof(ContextImage));
        ASSERT_EQ(after.size(), sizeof(ContextImage));
        // Start of the generator block of row 2: the table's offset, two whole records, then the
        // block's place in its record. With records of 100 bytes and the block at 20, that is 220
        // bytes into the table.
        const std::size_t block =
            (sender ? offsetof(ContextImage, SenderCnx) : offsetof(ContextImage, ReceiverCnx)) +
            2 * sizeof(CnxParameters) + offsetof(CnxParameters, generator);
        // The bytes before and after the block have to be equal. The block itself has to differ,
        // or the test would also pass when nothing was written.
        EXPECT_EQ(before.substr(0, block), after.substr(0, block));
        const std::size_t end = block + sizeof(TrafficGeneratorParameters);
        EXPECT_EQ(before.substr(end), after.substr(end));
        EXPECT_NE(before.substr(block, end - block), after.substr(block, end - block));

        const TrafficGeneratorParameters& g =
            sender ? image.SenderCnx[2].generator : image.ReceiverCnx[2].generator;
        EXPECT_EQ(g.sizeMode, 2);
        EXPECT_EQ(g.sizeAlternate1, 300);
        EXPECT_EQ(g.sizeAlternate2, 900);
        EXPECT_EQ(g.delayMode, 1);
        EXPECT_EQ(g.delayRandomMax, 40);
        // The typed 20 is read as hexadecimal, so 32 is stored.
        EXPECT_EQ(g.ttl, 0x20);
    }
}

// Leaving a delay field that holds a non-digit normally brings up a message. Closing the dialog by
// Escape or Cancel must not, and the record has to stay the same byte for byte.
TEST_F(UnitaryDialogTest, CancelWritesNothingAndShowsNoDigitMessage) {
    const CnxParameters before = image.SenderCnx[0];
    // Escape, then a click on Cancel, each while a delay field holds a pasted non-digit.
    for (const bool escape : {true, false}) {
        auto d = Open(0, true);
        CMyEdit* delay = Field(*d, "delayFixed");
        Type(delay, "25");
        // setText puts the text in without key events, so a filter on typed keys does not come
        // into play.
        delay->setText(QStringLiteral("2x"));
        EXPECT_FALSE(d->OkButton()->isEnabled());
        if (escape) {
            QTest::keyClick(delay, Qt::Key_Escape);
        } else {
            Click(d->CancelButton());
        }
        // Gives a message queued by the closing a chance to appear before the checks.
        QApplication::processEvents();
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_TRUE(m_prompt.Requests().empty());
    EXPECT_EQ(std::memcmp(&before, &image.SenderCnx[0], sizeof before), 0);
}

TEST_F(UnitaryDialogTest, LeavingADelayWithANonDigitComplains) {
    auto d = Open(0, true);
    CMyEdit* delay = Field(*d, "delayFixed");
    Click(delay);
    delay->setText(QStringLiteral("1x"));
    Click(Field(*d, "sizeFixed"));
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text,
              "Inter packet delay is incorrect. You should enter digits only. Please, correct or cancel.");
    // The focus may return only after further events, so the test waits for it instead of asking
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delay->hasFocus(); }, 5000));
    EXPECT_FALSE(d->OkButton()->isEnabled());
}

// The field is hexadecimal and a DSCP has six bits: 3F is 63, the largest value, and 40 is 64.
TEST_F(UnitaryDialogTest, DscpAboveTheRangeTurnsRedAndStopsOk) {
    auto d = Open(0, true);
    CMyEdit* dscp = Field(*d, "dscp");
    const QColor red = ColorFromRef(kRedText);
    Type(dscp, "3F");
    EXPECT_TRUE(d->OkButton()->isEnabled());
    Type(dscp, "40");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    EXPECT_EQ(dscp->palette().color(QPalette::Active, QPalette::Text), red);
    // The two keys remove both digits of 40. The empty field counts as valid and loses the red,
    // and it is filled with 00 when the focus leaves it.
    QTest::keyClick(dscp, Qt::Key_Backspace);
    QTest::keyClick(dscp, Qt::Key_Backspace);
    EXPECT_TRUE(d->OkButton()->isEnabled());
    EXPECT_NE(dscp->palette().color(QPalette::Active, QPalette::Text), red);
    Click(Field(*d, "sizeFixed"));
    EXPECT_EQ(dscp->text(), "00");
    EXPECT_TRUE(d->OkButton()->isEnabled());
}

// The minimum is enforced when the field is left: 5 is too low, so one message appears, 8 is put
// in, and the field gets the focus back with its text selected.
TEST_F(UnitaryDialogTest, KbPerSecondUnderTheMinimumIsRaisedWithItsMessage) {
    image.SenderCnx[0].protocol = kProtocolUdp;
    auto d = Open(0, true);
    CMyEdit* rate = Field(*d, "bitRate");
    EXPECT_FALSE(rate->isEnabled());
    Click(Child<QCheckBox>(*d, "useBitRate"));
    ASSERT_TRUE(rate->isEnabled());
    EXPECT_FALSE(Field(*d, "delayFixed")->isEnabled()); // the delay is adjusted by default
    Type(rate, "5");
    Click(Field(*d, "sizeFixed"));
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text, "The mean throughput should be bigger than 7 KB/s.");
    EXPECT_EQ(rate->text(), "8");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rate->hasFocus() && rate->selectedText() == "8"; }, 5000));

    // Under a throughput limit either the size or the delay is adjusted to meet it, and the
    // adjusted one cannot be edited. Adjusting the size therefore frees the delay and locks the
    // size.
    Click(Child<QRadioButton>(*d, "sizeAdjusted"));
    EXPECT_TRUE(Field(*d, "delayFixed")->isEnabled());
    EXPECT_FALSE(Field(*d, "sizeFixed")->isEnabled());
    // The two limits exclude each other. A packet rate determines the interval between packets, so
    // the size can be edited again and the delay cannot.
    Click(Child<QCheckBox>(*d, "usePacketRate"));
    EXPECT_FALSE(Child<QCheckBox>(*d, "useBitRate")->isChecked());
    EXPECT_FALSE(rate->isEnabled());
    EXPECT_TRUE(Field(*d, "packetRate")->isEnabled());
    EXPECT_TRUE(Field(*d, "sizeFixed")->isEnabled());
    EXPECT_FALSE(Field(*d, "delayFixed")->isEnabled());
}

TEST_F(UnitaryDialogTest, AnOutOfRangeSizeKeepsOkOffWhileItsModeIsUsed) {
    image.SenderCnx[0].protocol = kProtocolUdp;
    auto d = Open(0, true);
    CMyEdit* size = Field(*d, "sizeFixed");
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header. 65508 is one too many.
    Type(size, "65508");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Click(Field(*d, "packetsNumber"));
    EXPECT_EQ(size->palette().color(QPalette::Active, QPalette::Text), ColorFromRef(kRedText));
    EXPECT_FALSE(d->OkButton()->isEnabled());
    // The random mode does not use the fixed size, so the wrong value no longer counts. It is
    // kept, though, and blocks OK again once the fixed mode is back.
    Click(Child<QRadioButton>(*d, "sizeRandomRadio"));
    EXPECT_FALSE(size->isEnabled());
    EXPECT_TRUE(d->OkButton()->isEnabled());
    Click(Child<QRadioButton>(*d, "sizeFixedRadio"));
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Type(size, "65507");
    Click(Field(*d, "packetsNumber"));
    EXPECT_TRUE(d->OkButton()->isEnabled());

    // With the RTT header the smallest size is 15.
    Click(Child<QRadioButton>(*d, "rttYes"));
    // The title shows the range in force, so it has to change together with the limits that are
    // checked.
    EXPECT_EQ(Child<QGroupBox>(*d, "sizeGroup")->title(), "UDP Data Size (15 to 65507 bytes)");
    Type(size, "14");
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Type(size, "15");
    EXPECT_TRUE(d->OkButton()->isEnabled());
}

TEST_F(UnitaryDialogTest, BrowseAndTheFileChecksAtOk) {
    test::TempDir dir;
    const std::string good = dir.file("payload.bin");
    test::WriteFile(good, "0123456789");
    std::optional<std::string> answer;
    std::vector<std::pair<std::string, std::string>> calls;
    fileBrowse.filesFolder = dir.path();
    // The chooser notes what it was given and returns answer, which is captured by reference: a
    // value assigned below is what the next click gets. The empty optional stands for a cancelled
    // choice.
    fileBrowse.chooser = [&](QWidget*, const std::string& title, const std::string& start) {
        calls.emplace_back(title, start);
        return answer;
    };
    auto d = Open(0, true);
    Click(Child<QRadioButton>(*d, "sourceFile"));
    EXPECT_FALSE(d->OkButton()->isEnabled()); // no file yet
    auto* browse = Child<QPushButton>(*d, "browse");
    auto* name = Child<QLineEdit>(*d, "fileName");

    Click(browse); // cancelled
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "Ondara V2 Vareveze - File to send for connexion #01");
    EXPECT_EQ(calls[0].second, dir.path());
    EXPECT_EQ(name->text(), "");

    // Browsing accepts a name that has no file. The existence check comes at OK, where it shows a
    // warning and leaves the dialog open for another choice.
    answer = dir.file("missing.bin");
    Click(browse);
    EXPECT_EQ(name->text().toStdString(), *answer);
    ASSERT_TRUE(d->OkButton()->isEnabled());
    Click(d->OkButton());
    ASSERT_EQ(m_prompt.Requests().size(), 1u);
    EXPECT_EQ(m_prompt.Requests()[0].text, "The file '" + *answer + "' does not exist.");
    EXPECT_EQ(m_prompt.Requests()[0].icon, PromptIcon::Warning);
    EXPECT_TRUE(d->isVisible());

    answer = good;
    Click(browse);
    // The chooser now starts from the name in the field and no longer from the files folder.
    EXPECT_EQ(calls.back().second, dir.file("missing.bin"));
    EXPECT_EQ(name->cursorPosition(), static_cast<int>(good.size()) - 1);
    Click(d->OkButton());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(TextString(image.SenderCnx[0].generator.fileName), good);
    EXPECT_EQ(image.SenderCnx[0].generator.generatorType, 2);
}

TEST_F(UnitaryDialogTest, LawEditorButtonsAndHelp) {
    image.SenderCnx[1].generator.generatorType = 0;
    image.SenderCnx[1].generator.volumeLaw = -1; // names no law
    // Plays the law editor: for table 1, the volume laws, it adds a law to the context and returns
    // its index; for table 2, the delay laws, it gives a default reply, which counts as cancelled.
    // Index 4 is the first slot after the four listed laws.
    openers.lawEditorAnswer = [this](const test::LawEditorCall& call) -> test::LawEditorReply {
        if (call.table != 1) {
            return {}; // cancelled
        }
        LawDefinition& added = image.VolumeLaws[4];
        CopyText(added.name, "Added");
        CopyText(added.description, "Uniform Law\nRange: (editor)");
        added.parameters.type = kLawUniform;
        added.parameters.p1 = 1000;
        added.parameters.p2 = 2000;
        return {true, 4};
    };
    auto d = Open(1, true);
    auto* combo = Child<QComboBox>(*d, "volumeLawCombo");
    auto* description = Child<QLabel>(*d, "volumeLawDescription");
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(description->text(), "");
    EXPECT_FALSE(d->OkButton()->isEnabled());

    // Choosing with the keyboard takes the law and enables OK.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "Default");
    EXPECT_EQ(description->text().toStdString(), TextString(image.VolumeLaws[0].description));
    EXPECT_TRUE(d->OkButton()->isEnabled());

    Click(Child<QPushButton>(*d, "volumeLawEdit"));
    ASSERT_EQ(openers.lawEditorCalls.size(), 1u);
    EXPECT_EQ(openers.lawEditorCalls[0].table, 1);
    EXPECT_EQ(openers.lawEditorCalls[0].selection, 0);
    EXPECT_TRUE(openers.lawEditorCalls[0].fromUnitary);
    // The list is filled again after the editor has returned, so it now holds five laws with the
    // new one selected.
    EXPECT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->currentText(), "Added");
    const std::string rebuilt =
        "Uniform Law\n" + FormatLawRange(image.VolumeLaws[4].parameters, kLawKindVolume, 0);
    EXPECT_EQ(description->text().toStdString(), rebuilt);
    // The text set by the editor is replaced in the context already here, before OK is clicked.
    EXPECT_EQ(TextString(image.VolumeLaws[4].description), rebuilt);

    Click(Child<QRadioButton>(*d, "delayLawRadio"));
    auto* delayCombo = Child<QComboBox>(*d, "delayLawCombo");
    EXPECT_TRUE(delayCombo->isEnabled());
    EXPECT_EQ(delayCombo->currentText(), "Default");
    Click(Child<QPushButton>(*d, "delayLawEdit"));
    ASSERT_EQ(openers.lawEditorCalls.size(), 2u);
    EXPECT_EQ(openers.lawEditorCalls[1].table, 2);
    EXPECT_EQ(delayCombo->currentText(), "Default");

    Click(d->HelpButton());
    EXPECT_EQ(m_help.keys, std::vector<std::string>{"HELP-UNITARYPARAM"});
    Click(d->OkButton());
    EXPECT_EQ(image.SenderCnx[1].generator.volumeLaw, 4);
    EXPECT_EQ(image.SenderCnx[1].generator.delayMode, 4);
    EXPECT_EQ(image.SenderCnx[1].generator.delayLaw, 0);
}

// The protocol and the address kind are set before the dialog is built because they decide which
// controls can be used. An ICMP sender may limit its packet rate but not its throughput, and its
// delay becomes a wait for replies. An IPv6 destination turns DSCP off and renames the TTL.
TEST_F(UnitaryDialogTest, IcmpSenderAndIpv6RowsShowTheirVariants) {
    image.SenderCnx[4].protocol = kProtocolIcmp;
    {
        auto d = Open(4, true);
        EXPECT_TRUE(Child<QRadioButton>(*d, "sourcePackets")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(*d, "sourceLaw")->isEnabled());
        EXPECT_FALSE(Child<QRadioButton>(*d, "rttYes")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(*d, "useBitRate")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(*d, "usePacketRate")->isEnabled());
        EXPECT_EQ(Child<QGroupBox>(*d, "delayGroup")->title(), "ICMP Echo Reply Receiving Timeout");
    }
    image.SenderCnx[1].protocol = kProtocolUdp;
    image.SenderCnx[1].ipv6Destination = 1;
    {
        auto d = Open(1, true);
        EXPECT_FALSE(Field(*d, "dscp")->isEnabled());
        EXPECT_EQ(Child<QGroupBox>(*d, "dscpGroup")->title(), "DSCP (With IPv4 only)");
        EXPECT_EQ(Child<QGroupBox>(*d, "ttlGroup")->title(), "Hop Limit");
        EXPECT_TRUE(Field(*d, "ttl")->isEnabled());
    }
}

TEST_F(UnitaryDialogTest, TheInstalledOpenerRunsModally) {
    // Row 16 is refused and the call returns false. No action is armed for it, so a dialog opening
    // here would wait for input.
    EXPECT_FALSE(RunUnitaryParametersDialog(image, 0, openers, m_help, {}, nullptr, 16, true));
    test::WhenModalOpens([](QWidget* modal) {
        auto* dialog = qobject_cast<UnitaryParametersDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        static_cast<QLineEdit*>(dialog->Control(UnitaryControl::PacketsNumber))
            ->setText(QStringLiteral("77"));
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(RunUnitaryParametersDialog(image, 0, openers, m_help, {}, nullptr, 6, false));
    // The last argument, false, selects the receiver side, so row 6 changes there and the sender
    // record of the same row keeps its 0.
    EXPECT_EQ(image.ReceiverCnx[6].generator.packetCount, 77);
    EXPECT_EQ(image.SenderCnx[6].generator.packetCount, 0);

    // An armed action runs once, so the second dialog needs its own. Closing by Escape makes the
    // call return false.
    test::WhenModalOpens([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_FALSE(RunUnitaryParametersDialog(image, 0, openers, m_help, {}, nullptr, 6, true));
}

} // namespace
} // namespace ondara
