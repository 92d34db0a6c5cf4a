/*
 * Runs the getting-started wizard and its single steps through their modal dialogs, and in one
 * test lets real TCP and UDP traffic flow over loopback. Since a modal dialog blocks its caller,
 * each test first arms a handler with WhenDialogOpens and only then makes the blocking call; the
 * handler clicks from inside the dialog's event loop. The answers, the context image and the
 * recorded prompts are checked afterwards. The full run wraps the program's own actions so that
 * only two receiver rows stay in use.
 */
#include "common/widgets/my_edit.h"
#include "main_program/controls/visual_style.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/context_file.h"
#include "main_program/core/context_state.h"
#include "main_program/core/default_context.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/receiver_control.h"
#include "main_program/engine/traffic_state.h"
#include "main_program/main_window/getting_started_actions.h"
#include "main_program/main_window/getting_started_wizard.h"
#include "main_program/main_window/main_job.h"
#include "platform/settings_store.h"
#include "tests/settings_dialogs/dialogs_test_support.h"
#include "tests/support/fake_context_services.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace ondara {
namespace {

// A port that is free for TCP and UDP on loopback now (bound to 0, then let go).
int FreeTcpAndUdpPort() {
    // A port free for TCP may be taken for UDP, so up to 50 different picks are tried.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof a;
        // sin_port is still 0 from the initialiser, which lets the kernel choose a port;
        // getsockname then writes that choice back into a.
        if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(tcp);
            continue;
        }
        const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        // a now carries the port chosen for TCP, so this tries the very same number for UDP while
        // the TCP socket still holds it.
        const bool udpFree = ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(udp);
        ::close(tcp);
        if (udpFree) {
            return ntohs(a.sin_port);
        }
    }
    // 0 is no usable port and tells the caller that every attempt failed.
    return 0;
}

// The program's actions, with the default receiver rows the test does not use turned off after
// the reset (they would all listen on the default port 2009).
class TestActions final : public GettingStartedActions {
public:
    // Keeps references only, so both objects have to outlive this one.
    TestActions(ProgramWizardActions& real, ContextImage& live) : m_real(real), m_live(live) {}
    void SaveStartingMode() override { m_real.SaveStartingMode(); }
    void ResetContext() override {
        m_real.ResetContext();
        ++resets;
        // Has to follow the real reset, which would otherwise put the default rows back. Rows 0
        // and 1 stay on for the TCP and UDP connections.
        for (int n = 2; n < kCnxCount; ++n) {
            m_live.ReceiverCnx[n].receiverMode = kReceiverDisable;
        }
    }
    void SetUpReceiver(std::int32_t port) override { m_real.SetUpReceiver(port); }
    void SetUpSender(const std::string& address, std::int32_t port) override {
        m_real.SetUpSender(address, port);
    }
    int resets = 0;

private:
    ProgramWizardActions& m_real;
    ContextImage& m_live;
};

class GettingStartedRun : public ::testing::Test {
protected:
    GettingStartedRun() {
        UseProgramStyle();
        FillDefaultContext(image, 0);
    }
    std::unique_ptr<ContextState> context = std::make_unique<ContextState>();
    // Bound to the object that context owns, so context must be declared first.
    ContextImage& image = context->LiveContextImage;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
    test::FakeContextServices services;
    test::TempDir dir;
    platform::SettingsStore profile{dir.file("user.ini"), dir.file("machine.ini")};
};

TEST_F(GettingStartedRun, OnePcStartsTcpAndUdpTrafficOnLoopback) {
    const int port = FreeTcpAndUdpPort();
    ASSERT_NE(port, 0);
    MainSettings settings;
    AutomationState automation;
    SystemInterfaceSource interfaces;
    // Declared after the objects it is given, and therefore destroyed before them.
    MainJob job{*context, settings, automation, interfaces, test::OwnRights()};
    // The pages' reloads go to the job; file serving and exports stay out of the test.
    services.loadRowsHook = [&job](bool senderSide) { job.LoadRows(senderSide); };
    // Both hooks refer to the local job, while services belongs to the fixture and lives longer,
    // so they may be called only while this test body runs.
    services.statisticsInitHook = [&job] { job.SenderStatistics().InitFromContext(); };
    InitDefaultContext(image, 0, services,
                       job.RunTimeStatusReset()); // as the program starts: every counter cleared
    TrafficState& traffic = job.Traffic();
    // The flag names the side: false loads the receiver rows, true the sender rows. Both follow
    // the filling of the image, from which they are loaded.
    job.LoadRows(false);
    job.LoadRows(true);
    image.refreshPeriod = 1; // a dirty image: the wizard's reset asks nothing
    std::vector<int> tabs;
    // The callback notes each tab the program asks for, so that their order can be checked at the
    // end.
    ProgramWizardActions program(job, services, profile, [&tabs](int tab) { tabs.push_back(tab); });
    TestActions actions(program, image);

    // This only starts a polling timer and returns, so it must come before the wizard blocks in
    // its first dialog.
    test::WhenDialogOpens<StartingModeSelection>([](StartingModeSelection* d) {
        EXPECT_TRUE(d->DontShowCheck()->isEnabled());
        test::Click(d->YesButton());
    });
    QWidget parent;
    auto steps = [port] {
        test::WhenDialogOpens<MonoOrMultiDialog>([port](MonoOrMultiDialog* d) {
            EXPECT_TRUE(d->OnePcRadio()->isChecked());
            test::Click(d->NextButton());
            // Armed while the previous dialog's loop is still running this handler, so it is ready
            // before the sending step opens.
            test::WhenDialogOpens<StartConnectionDialog>([port](StartConnectionDialog* s) {
                EXPECT_EQ(s->AddressField()->text(), "127.0.0.1");
                EXPECT_FALSE(s->AddressField()->isEnabled());
                // One PC locks both fields. The port can still be replaced with setText, which
                // works on a disabled field, whereas typed keys would not arrive.
                EXPECT_FALSE(s->PortField()->isEnabled());
                EXPECT_EQ(s->PortField()->text(), "2009");
                // One PC always uses the default port; the test cannot rely on it being free.
                s->PortField()->setText(QString::number(port));
                ASSERT_TRUE(s->GenerateButton()->isEnabled());
                test::Click(s->GenerateButton());
            });
        });
    };
    // Waits at the same time as the opening's handler. Each handler acts only on its own dialog
    // type, so this one keeps polling until the opening has gone.
    steps();
    // Returns only when the wizard has ended; all the clicks above happen inside this call.
    RunGettingStartedWizard(image, profile, &parent, actions, false);

    EXPECT_EQ(actions.resets, 1);
    EXPECT_EQ(tabs, (std::vector<int>{2, 1}));
    EXPECT_TRUE(prompt.Requests().empty());
    // The 1 set earlier is back to the default 2, which shows that the reset really went through.
    EXPECT_EQ(image.refreshPeriod, 2);
    EXPECT_EQ(image.ReceiverCnx[0].port, port);
    EXPECT_EQ(image.ReceiverCnx[1].protocol, kProtocolUdp);
    EXPECT_TRUE(job.Receivers().Running());

    // Traffic flows on both connections, both ways counted.
    const bool flowing = QTest::qWaitFor(
        [&traffic] {
            // All four counters have to leave zero: sent and received, for row 0 and for row 1.
            return traffic.SenderStatus[0].bytesSent.Load() > 0 &&
                   traffic.SenderStatus[1].bytesSent.Load() > 0 &&
                   traffic.ReceiverStatus[0].bytesReceived.Load() > 0 &&
                   traffic.ReceiverStatus[1].bytesReceived.Load() > 0;
        },
        30000);
    EXPECT_TRUE(flowing) << "sender " << traffic.SenderStatus[0].bytesSent.Load() << "/"
                         << traffic.SenderStatus[1].bytesSent.Load() << " receiver "
                         << traffic.ReceiverStatus[0].bytesReceived.Load() << "/"
                         << traffic.ReceiverStatus[1].bytesReceived.Load();
    // Row 2 was disabled after the reset, so nothing may have arrived there.
    EXPECT_EQ(traffic.ReceiverStatus[2].bytesReceived.Load(), 0u);
    // Called while the context, the hooks and the actions still exist.
    job.Shutdown();
}

TEST_F(GettingStartedRun, BackFromTheSendingStepKeepsOnePc) {
    QWidget parent;
    QtGettingStartedDialogs dialogs(image, &parent);
    test::WhenDialogOpens<StartConnectionDialog>(
        [](StartConnectionDialog* s) { test::Click(s->BackButton()); });
    // Blocks until the handler above has clicked Back.
    const StartAnswer back = dialogs.RunStart(true, true);
    EXPECT_EQ(back.end, StepEnd::Back);
    test::WhenDialogOpens<MonoOrMultiDialog>([](MonoOrMultiDialog* d) {
        EXPECT_TRUE(d->OnePcRadio()->isChecked());
        EXPECT_FALSE(d->TwoPcRadio()->isChecked());
        test::Click(d->TwoPcRadio());
        test::Click(d->QuitButton());
    });
    const MonoOrMultiAnswer quit = dialogs.RunMonoOrMulti(true);
    EXPECT_EQ(quit.end, StepEnd::Quit);
    // Quitting still reports the radio button as it was left: the dialog opened on one PC, and two
    // PCs was clicked before Quit.
    EXPECT_FALSE(quit.onePc);
}

TEST_F(GettingStartedRun, TwoPcSenderStepStaysOpenUntilTheAddressResolvesAndTheReceiverRuns) {
    // Only "pc2.example" fails; the other names go to the system (numeric ones only here).
    AddressResolver resolver = SystemResolver();
    // The lambda keeps a system resolver of its own, because a call to resolver.resolve from in
    // here would lead back to this lambda.
    resolver.resolve = [system = SystemResolver()](const char* host, const char* service,
                                                   const addrinfo* hints, addrinfo** result) {
        return std::string(host) == "pc2.example" ? EAI_NONAME : system.resolve(host, service, hints, result);
    };
    QWidget parent;
    QtGettingStartedDialogs dialogs(image, &parent, resolver);
    // Used up in this order: Ok dismisses the address error, No keeps the step open, and Yes lets
    // it finish.
    prompt.Answer({PromptAnswer::Ok, PromptAnswer::No, PromptAnswer::Yes});
    test::WhenDialogOpens<StartConnectionDialog>([this](StartConnectionDialog* s) {
        EXPECT_EQ(s->AddressField()->text(), "192.168.0.1");
        EXPECT_TRUE(s->PortField()->isEnabled());
        test::Type(s->AddressField(), "");
        // An empty address is refused by disabling the button, without a message.
        EXPECT_FALSE(s->GenerateButton()->isEnabled());
        test::Type(s->AddressField(), "pc2.example");
        test::Click(s->GenerateButton());
        // The name failed to resolve, so after the error the step is still open for another
        // address.
        EXPECT_TRUE(s->isVisible());
        test::Type(s->AddressField(), "127.0.0.1");
        test::Type(s->PortField(), "7001");
        test::Click(s->GenerateButton()); // "Did you set up ...?" No
        EXPECT_TRUE(s->isVisible());
        test::Click(s->GenerateButton()); // Yes
        // One address error and two receiver questions; the numeric address caused no further
        // error.
        EXPECT_EQ(prompt.Requests().size(), 3u);
    });
    // With false for one PC, the address and port can be edited and the receiver question is
    // asked.
    const StartAnswer answer = dialogs.RunStart(false, true);
    EXPECT_EQ(answer.end, StepEnd::Next);
    EXPECT_EQ(answer.address, "127.0.0.1");
    EXPECT_EQ(answer.port, "7001");
    // Guards the indexing below, which would read past the end if fewer prompts had been recorded.
    ASSERT_EQ(prompt.Requests().size(), 3u);
    EXPECT_NE(prompt.Requests()[0].text.find("The IP address 'pc2.example' can't be used"),
              std::string::npos);
    EXPECT_EQ(prompt.Requests()[1].text, "Did you set up and start the Ondara V2 Receiver on PC #2?");
}

TEST_F(GettingStartedRun, FromTheMenuTheCheckBoxShowsTheSettingButCannotChange) {
    QWidget parent;
    QtGettingStartedDialogs dialogs(image, &parent);
    test::WhenDialogOpens<StartingModeSelection>([](StartingModeSelection* d) {
        EXPECT_TRUE(d->DontShowCheck()->isChecked());
        EXPECT_FALSE(d->DontShowCheck()->isEnabled());
        // Escape rejects the dialog, which has to count as a no.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    const OpeningAnswer answer = dialogs.RunOpening(true, true);
    EXPECT_FALSE(answer.yes);
    // The box was shown checked, yet the answer is false: a box that cannot be changed does not
    // report a choice.
    EXPECT_FALSE(answer.dontShowAgain);

    // The first handler removed itself once it had run, so the second opening needs one of its
    // own.
    test::WhenDialogOpens<StartingModeSelection>([](StartingModeSelection* d) {
        test::Click(d->DontShowCheck());
        test::Click(d->NoButton());
    });
    const OpeningAnswer atStart = dialogs.RunOpening(false, false);
    EXPECT_FALSE(atStart.yes);
    // The choice not to show the dialog again is kept even though the answer was No.
    EXPECT_TRUE(atStart.dontShowAgain);
}

} // namespace
} // namespace ondara
