/*
 * Checks the Getting Started wizard, from the order of its steps to the connection records it
 * writes. RunGettingStarted asks a dialogs object for each step and hands the resulting work to an
 * actions object. FakeDialogs replays scripted answers and logs each call with its arguments, and
 * FakeActions logs the work, so the tests compare plain lists of strings. Further tests cover the
 * records of each side, the texts and port rule of the steps, and the confirmation of the start
 * step, which uses an address resolver and the recording prompt.
 */
#include "common/text_field.h"
#include "main_program/core/default_context.h"
#include "main_program/main_window/getting_started_flow.h"
#include "tests/support/recording_prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <netdb.h>

namespace ondara {
namespace {

// Answers each step from a script and notes what was asked.
class FakeDialogs final : public GettingStartedDialogs {
public:
    // Returns the same answer at each call, unlike the other steps, which consume one scripted
    // answer per visit.
    OpeningAnswer RunOpening(bool fromMenu, bool startingMode) override {
        calls.push_back(std::string("opening") + (fromMenu ? " menu" : "") + (startingMode ? " mode" : ""));
        return opening;
    }
    MonoOrMultiAnswer RunMonoOrMulti(bool onePc) override {
        calls.push_back(std::string("mono ") + (onePc ? "one" : "two"));
        return Next(mono);
    }
    RoleAnswer RunRole() override {
        calls.push_back("role");
        return Next(role);
    }
    ReceiveAnswer RunReceive() override {
        calls.push_back("receive");
        return Next(receive);
    }
    StartAnswer RunStart(bool onePc, bool senderRole) override {
        calls.push_back(std::string("start ") + (onePc ? "one" : "two") + (senderRole ? " sender" : ""));
        return Next(start);
    }

    // Takes the oldest scripted answer, so a step visited twice needs two entries, in the order of
    // the visits. An exhausted script yields a value-initialised answer instead of failing; the
    // Back test relies on this answer ending the wizard.
    template <typename T> static T Next(std::deque<T>& script) {
        if (script.empty()) {
            return T{};
        }
        T answer = script.front();
        script.pop_front();
        return answer;
    }

    // The first value lets the wizard go on, the second is the check box. The default goes on with
    // the box clear, so a test scripts only the later steps.
    OpeningAnswer opening{true, false};
    std::deque<MonoOrMultiAnswer> mono;
    std::deque<RoleAnswer> role;
    std::deque<ReceiveAnswer> receive;
    std::deque<StartAnswer> start;
    std::vector<std::string> calls;
};

class FakeActions final : public GettingStartedActions {
public:
    void SaveStartingMode() override { done.push_back("save starting mode"); }
    void ResetContext() override { done.push_back("reset"); }
    void SetUpReceiver(std::int32_t port) override { done.push_back("receiver " + std::to_string(port)); }
    void SetUpSender(const std::string& address, std::int32_t port) override {
        done.push_back("sender " + address + ":" + std::to_string(port));
    }
    std::vector<std::string> done;
};

using Strings = std::vector<std::string>;

class Wizard : public ::testing::Test {
protected:
    void Run(bool fromMenu = false) { RunGettingStarted(dialogs, actions, fromMenu, false); }
    FakeDialogs dialogs;
    FakeActions actions;
    // Not passed to RunGettingStarted; it receives the wizard's messages simply by existing during
    // the test.
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(Wizard, OnePcSetsUpTheReceiverFirstThenTheSender) {
    dialogs.mono = {{StepEnd::Next, true}};
    dialogs.start = {{StepEnd::Next, "127.0.0.1", "5000"}};
    Run();
    EXPECT_EQ(dialogs.calls, (Strings{"opening", "mono one", "start one sender"}));
    // Both ends run on this PC, so the receiver is set up before the sender that targets it, and
    // the one port text serves both.
    EXPECT_EQ(actions.done, (Strings{"reset", "receiver 5000", "sender 127.0.0.1:5000"}));
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(Wizard, TwoPcsAsReceiverSetsUpOnlyTheReceiverAndSaysSo) {
    dialogs.mono = {{StepEnd::Next, false}};
    dialogs.role = {{StepEnd::Next, false}};
    dialogs.receive = {{StepEnd::Next, "6000"}};
    Run();
    // The step opens with one PC selected on the first visit, hence "mono one" although the answer
    // is two PCs. The false role answer then leads to the receiving step.
    EXPECT_EQ(dialogs.calls, (Strings{"opening", "mono one", "role", "receive"}));
    EXPECT_EQ(actions.done, (Strings{"reset", "receiver 6000"}));
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze - Getting Started (IPv4)");
    EXPECT_EQ(prompt.Requests()[0].text,
              "Now, your PC #2 is ready to receive traffic. Please, go to PC #1 to set up "
              "and start the Ondara V2 Sender.");
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Information);
}

TEST_F(Wizard, TwoPcsAsSenderSetsUpOnlyTheSender) {
    dialogs.mono = {{StepEnd::Next, false}};
    dialogs.role = {{StepEnd::Next, true}};
    dialogs.start = {{StepEnd::Next, "192.168.0.7", "2009"}};
    Run();
    // Role answer true means sender, so the receiving step is skipped and the start step opens for
    // two PCs.
    EXPECT_EQ(dialogs.calls, (Strings{"opening", "mono one", "role", "start two sender"}));
    EXPECT_EQ(actions.done, (Strings{"reset", "sender 192.168.0.7:2009"}));
}

TEST_F(Wizard, BackKeepsTheEarlierChoices) {
    // Back from the sending step with one PC returns to step 1 showing one PC; there two PCs and
    // then Back from the role step shows two PCs again; Back from the receiving step shows the role.
    dialogs.mono = {{StepEnd::Next, true}, {StepEnd::Next, false}, {StepEnd::Next, false}};
    dialogs.start = {{StepEnd::Back, "", ""}, {StepEnd::Back, "", ""}, {StepEnd::Quit, "", ""}};
    dialogs.role = {{StepEnd::Back, true}, {StepEnd::Next, false}, {StepEnd::Next, true}};
    dialogs.receive = {{StepEnd::Back, ""}};
    Run();
    // Three role answers are scripted but the step is visited four times. The fourth visit, after
    // Back from the start step, gets the default answer, and the run ends there.
    EXPECT_EQ(dialogs.calls, (Strings{"opening", "mono one", "start one sender", "mono one", "role",
                                      "mono two", "role", "receive", "role", "start two sender", "role"}));
    // Several steps were confirmed with Next along the way, yet nothing was done: the actions wait
    // until the last step is confirmed, so going back has nothing to undo.
    EXPECT_TRUE(actions.done.empty());
}

TEST_F(Wizard, QuitAtAnyStepChangesNothing) {
    for (int quitAt = 0; quitAt < 4; ++quitAt) {
        FakeDialogs d;
        FakeActions a;
        d.mono = {{quitAt == 0 ? StepEnd::Quit : StepEnd::Next, false}};
        // The role answer picks the branch for the last two rounds: with quitAt 2 it is receiver
        // and the receiving step quits, with quitAt 3 it is sender and the start step quits.
        d.role = {{quitAt == 1 ? StepEnd::Quit : StepEnd::Next, quitAt == 3}};
        d.receive = {{StepEnd::Quit, "2009"}};
        d.start = {{StepEnd::Quit, "10.0.0.1", "2009"}};
        RunGettingStarted(d, a, true, false);
        EXPECT_TRUE(a.done.empty()) << quitAt;
    }
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(Wizard, TheOpeningQuestionStoresTheCheckBoxEvenOnNo) {
    dialogs.opening = {false, true};
    Run();
    EXPECT_EQ(dialogs.calls, Strings{"opening"});
    // Answering no ends the wizard at once, but a ticked check box is still saved.
    EXPECT_EQ(actions.done, Strings{"save starting mode"});

    FakeDialogs fromMenu;
    fromMenu.opening = {false, false};
    RunGettingStarted(fromMenu, actions, true, true);
    EXPECT_EQ(fromMenu.calls, Strings{"opening menu mode"});
}

TEST(WizardRecords, TheSetUpsWriteTheTwoConnectionsOfEachSide) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    SetUpReceiverRecords(*image, 5000);
    SetUpSenderRecords(*image, "127.0.0.1", 5000);
    EXPECT_EQ(image->ReceiverCnx[0].port, 5000);
    EXPECT_EQ(image->ReceiverCnx[0].protocol, kProtocolTcp);
    EXPECT_EQ(image->ReceiverCnx[1].port, 5000);
    EXPECT_EQ(image->ReceiverCnx[1].protocol, kProtocolUdp);
    // Only the first two records of a side are written; the third keeps its default port, as the
    // third sender record below keeps its default address.
    EXPECT_EQ(image->ReceiverCnx[2].port, 2009);
    const std::int32_t protocols[] = {kProtocolTcp, kProtocolUdp};
    // Paired by index with protocols: the TCP connection gets a bit rate of 200, the UDP one 100.
    const std::int32_t rates[] = {200, 100};
    for (int n = 0; n < 2; ++n) {
        const CnxParameters& c = image->SenderCnx[n];
        EXPECT_EQ(TextOf(c.address), "127.0.0.1");
        EXPECT_EQ(c.port, 5000);
        EXPECT_EQ(c.protocol, protocols[n]);
        EXPECT_EQ(c.generator.useBitRate, 1);
        EXPECT_EQ(c.generator.bitRate, rates[n]);
    }
    EXPECT_EQ(TextOf(image->SenderCnx[2].address), "NO_ADDRESS");
}

TEST(WizardSteps, OpeningsTextsAndChecks) {
    // Step 0 is the opening and gets no step suffix; a numbered step is shown out of three.
    EXPECT_EQ(WizardCaption(0), "Ondara V2 Vareveze - Getting Started (IPv4)");
    EXPECT_EQ(WizardCaption(2), "Ondara V2 Vareveze - Getting Started (IPv4) - Step 2/3");

    const StartStepView one = StartStepOpening(true);
    EXPECT_EQ(one.address, "127.0.0.1");
    // With one PC the address is the loopback address and can't be edited; with two PCs the
    // proposed address is only a starting value, so the fields are open.
    EXPECT_FALSE(one.fieldsEnabled);
    EXPECT_EQ(one.picture, kWizardPictureOnePc);
    EXPECT_EQ(one.addressLabel, "IPv4 Address:");
    const StartStepView two = StartStepOpening(false);
    EXPECT_EQ(two.address, "192.168.0.1");
    EXPECT_TRUE(two.fieldsEnabled);
    EXPECT_EQ(two.picture, kWizardPictureTwoPcs);
    EXPECT_EQ(two.finalHint, "To start the <b>Sender</b>, click on the \"Generate Traffic\" button.");

    // Any non-empty address enables the button, since whether it resolves is checked later by
    // ConfirmStartStep. A true second argument disables it whatever the address.
    EXPECT_TRUE(GenerateTrafficEnabled("a", false));
    EXPECT_FALSE(GenerateTrafficEnabled("", false));
    EXPECT_FALSE(GenerateTrafficEnabled("a", true));

    EXPECT_EQ(WizardPort("2009"), 2009);
    EXPECT_EQ(WizardPort("65535"), 65535);
    // 0 and 65536 lie just outside the accepted ports, 12a and -1 contain something other than
    // digits, and 123456 is too large.
    for (const char* bad : {"", "0", "65536", "12a", "-1", "123456"}) {
        EXPECT_FALSE(WizardPort(bad)) << bad;
    }
}

class StartStepCheck : public ::testing::Test {
protected:
    StartStepCheck() : image(std::make_unique<ContextImage>()) { FillDefaultContext(*image, 0); }
    std::unique_ptr<ContextImage> image;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(StartStepCheck, AnAddressThatDoesNotResolveKeepsTheStepOpen) {
    // Starts at a value the resolver call would replace, so the check below also shows that the
    // resolver was really asked.
    int socketType = -1;
    std::string service;
    AddressResolver failing;
    failing.resolve = [&](const char*, const char* s, const addrinfo* hints, addrinfo**) {
        socketType = hints != nullptr ? hints->ai_socktype : -1;
        service = s != nullptr ? s : "";
        return EAI_NONAME;
    };
    // The failing resolver hands out no address list, so there is nothing to free.
    failing.release = [](addrinfo*) {};
    // An unusual port, so that finding 4321 as the service proves it was taken from the first
    // sender record of the image.
    image->SenderCnx[0].port = 4321;
    EXPECT_FALSE(ConfirmStartStep("no.such.host", false, *image, failing));
    EXPECT_EQ(socketType, SOCK_STREAM); // connection #01 is TCP
    EXPECT_EQ(service, "4321");
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text,
              "The IP address 'no.such.host' can't be used to make a connection.\nThe "
              "resolution process failed. Please try another address.");
}

TEST_F(StartStepCheck, TwoPcsAsSenderAsksWhetherTheReceiverRuns) {
    // A numeric address resolves without a name server, so the default resolver can be used here.
    // With false as second argument no question is asked.
    EXPECT_TRUE(ConfirmStartStep("127.0.0.1", false, *image));
    EXPECT_TRUE(prompt.Requests().empty());
    prompt.Answer({PromptAnswer::No});
    EXPECT_FALSE(ConfirmStartStep("127.0.0.1", true, *image));
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, "Did you set up and start the Ondara V2 Receiver on PC #2?");
    EXPECT_EQ(prompt.Requests()[0].buttons, PromptButtons::YesNo);
    // No scripted answer is left, so the prompt takes its first choice, Yes, and the step may
    // close.
    EXPECT_TRUE(ConfirmStartStep("127.0.0.1", true, *image));
}

} // namespace
} // namespace ondara
