// What the unitary dialog sets is what a connection started afterwards sends: sizes and the
// inter-packet delay law, seen by a UDP receiver on loopback.

#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/parameters/unitary_dialog.h"
#include "tests/parameters_dialogs/dialog_test_support.h"
#include "tests/parameters_dialogs/sender_run.h"
#include "tests/support/fake_dialog_openers.h"
#include "tests/support/recording_help.h"
#include "tests/support/recording_prompt.h"

#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace ondara {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::Click;
using test::Type;

constexpr int kPacingMs = 60;

TEST(UnitaryOnTheWire, AConnectionStartedAfterOkSendsWhatTheDialogSet) {
    test::RecordingPrompt prompt;
    auto owned = std::make_unique<ContextImage>();
    ContextImage& image = *owned;
    FillDefaultContext(image, 0);
    test::UdpRecorder peer;
    CnxParameters& cnx = image.SenderCnx[2];
    CopyText(cnx.address, "127.0.0.1");
    cnx.port = peer.Port();
    cnx.protocol = kProtocolUdp;
    image.udpEchoWait = 100;

    // The law editor saves a new delay law and chooses it.
    test::FakeDialogOpeners openers;
    openers.lawEditorAnswer = [&image](const test::LawEditorCall& call) -> test::LawEditorReply {
        if (call.table != 2) {
            return {};
        }
        LawDefinition& pacing = image.InterPacketDelayLaws[4];
        CopyText(pacing.name, "Pacing");
        pacing.parameters.type = kLawUniform;
        pacing.parameters.p1 = kPacingMs;
        pacing.parameters.p2 = kPacingMs;
        return {true, 4};
    };
    test::RecordingHelp help;
    {
        UnitaryParametersDialog d(image, openers, help, 2, true);
        test::ShowActive(d);
        Click(Child<QRadioButton>(d, "sourcePackets"));
        Type(Child<QLineEdit>(d, "packetsNumber"), "6");
        Click(Child<QRadioButton>(d, "sizeAlternatedRadio"));
        Type(Child<QLineEdit>(d, "sizeAlternated1"), "100");
        Type(Child<QLineEdit>(d, "sizeAlternated2"), "300");
        Click(Child<QRadioButton>(d, "delayLawRadio"));
        Click(Child<QPushButton>(d, "delayLawEdit"));
        ASSERT_TRUE(d.OkButton()->isEnabled());
        Click(d.OkButton());
        ASSERT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(cnx.generator.delayMode, 4);
    EXPECT_EQ(cnx.generator.delayLaw, 4);

    test::LiveSenderRun run(image);
    ASSERT_EQ(run.Start(2), 0);
    ASSERT_TRUE(peer.WaitFor(6, 30s));
    EXPECT_TRUE(run.WaitEnded(2, 30s));
    const auto arrivals = peer.Arrivals();
    ASSERT_EQ(arrivals.size(), 6u); // the packets number, no more
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].size, i % 2 == 0 ? 100u : 300u) << i;
    }
    // Five gaps drawn from the pacing law; the first arrival may be late, never the law early.
    const auto span =
        std::chrono::duration_cast<std::chrono::milliseconds>(arrivals.back().at - arrivals[0].at);
    EXPECT_GE(span.count(), 5 * kPacingMs - 40);
}

} // namespace
} // namespace ondara
