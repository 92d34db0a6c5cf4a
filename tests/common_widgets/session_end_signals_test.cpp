// The termination signals as both programs take them: the first one becomes a call on the GUI
// thread's loop, a second one while that shut-down runs ends the process at once. During the start,
// before a window can close in order, a signal ends the start's boxes instead.

#include "common/widgets/session_end_signals.h"

#include "common/trace.h"
#include "common/widgets/message_box_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/trace_to_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace ondara {
namespace {

class SessionEndSignalsTable : public ::testing::TestWithParam<int> {};

TEST_P(SessionEndSignalsTable, ASignalBecomesACallOnTheLoop) {
    int calls = 0;
    {
        SessionEndSignals handler([&calls] { ++calls; }, kTraceGeneral, "ended by a signal");
        ASSERT_TRUE(handler.Installed());
        ASSERT_EQ(::raise(GetParam()), 0);
        EXPECT_EQ(calls, 0); // not in the handler: on the loop
        EXPECT_TRUE(test::Eventually([&] {
            QCoreApplication::processEvents();
            return calls == 1;
        }));
    }
    // Gone with the object: the default action again.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(GetParam(), nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_P(SessionEndSignalsTable, ASecondSignalDuringTheShutDownEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signal = GetParam();
    // The first signal alone leaves the ending to the program.
    EXPECT_EXIT(
        {
            SessionEndSignals handler([] {}, kTraceGeneral, "ended by a signal");
            ::raise(signal);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            SessionEndSignals handler([] {}, kTraceGeneral, "ended by a signal");
            ::raise(signal);
            ::raise(signal);
            std::_Exit(7);
        },
        ::testing::KilledBySignal(signal), "");
    // An end the program refused is over: the next signal is a call on the loop again.
    EXPECT_EXIT(
        {
            int calls = 0;
            SessionEndSignals handler([&calls] { ++calls; }, kTraceGeneral, "ended by a signal");
            for (int asked = 1; asked <= 2; ++asked) {
                ::raise(signal);
                if (!test::Eventually([&] {
                        QCoreApplication::processEvents();
                        return calls == asked;
                    })) {
                    std::_Exit(1);
                }
                handler.EndRefused();
            }
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// A box of the start waits for no click once a signal came: it is closed with its refusing answer,
// no later box of the start shows, each text is traced, and the program's own end is called once its
// window takes over.
TEST_P(SessionEndSignalsTable, AStartGivesWayWithItsBoxes) {
    test::TempDir dir;
    const std::string trace = dir.file("trace.log");
    const test::TraceToFile tracing(trace, kTraceGeneral);
    ASSERT_TRUE(tracing.Opened());
    int calls = 0;
    SessionEndSignals handler([&calls] { ++calls; }, kTraceGeneral, "ended by a signal");
    ASSERT_TRUE(handler.Installed());
    handler.BeginStart();
    EXPECT_FALSE(SessionEndSignals::StartEndedBySignal());

    const PromptRequest request{"Title", "Only one instance can run.\nPlease close the other instance.",
                                PromptIcon::Error, PromptButtons::OkCancel};
    QString shown;
    bool stuck = false;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
        }
        ::raise(GetParam());
    });
    // Only so that a box that outlives the signal fails the test instead of hanging it.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&stuck] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            stuck = true;
            modal->close();
        }
    });
    rescue.start(60000);
    EXPECT_EQ(ShowPromptBox(request, false, RunMessageBox), PromptAnswer::Cancel);
    rescue.stop();
    EXPECT_FALSE(stuck) << "the box outlived the signal";
    EXPECT_EQ(shown.toStdString(), request.text) << "the box was not shown";
    EXPECT_TRUE(SessionEndSignals::StartEndedBySignal());
    EXPECT_EQ(calls, 0) << "no window to end yet";

    const PromptRequest later{"Title", "A question of the start?", PromptIcon::Question,
                              PromptButtons::YesNo};
    EXPECT_EQ(ShowPromptBox(later, false, RunMessageBox), PromptAnswer::No);

    const std::string traced = test::ReadFile(trace);
    EXPECT_NE(traced.find("ended by a signal"), std::string::npos) << traced;
    EXPECT_NE(traced.find("Closed, the start ends on a signal: " + request.text), std::string::npos)
        << traced;
    EXPECT_NE(traced.find("Not shown, the start ends on a signal: " + later.text), std::string::npos)
        << traced;

    // The window takes over: it is handed the end once the loop runs, and boxes are its own again.
    EXPECT_TRUE(handler.EndStart());
    EXPECT_FALSE(SessionEndSignals::StartEndedBySignal());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(test::Eventually([&] {
        QCoreApplication::processEvents();
        return calls == 1;
    }));
}

// A start that no signal ended hands nothing on, and later signals reach the window as ever.
TEST(SessionEndSignals, AStartWithoutASignalHandsNothingOn) {
    int calls = 0;
    SessionEndSignals handler([&calls] { ++calls; }, kTraceGeneral, "ended by a signal");
    handler.BeginStart();
    EXPECT_FALSE(handler.EndStart());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(test::Eventually([&] {
        QCoreApplication::processEvents();
        return calls == 1;
    }));
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndSignalsTable, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
} // namespace ondara
