// The termination signals as both programs take them: the first one becomes a call on the GUI
// thread's loop, a second one while that shut-down runs ends the process at once.

#include "common/widgets/session_end_signals.h"

#include "common/trace.h"
#include "tests/support/test_net.h"

#include <QCoreApplication>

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

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndSignalsTable, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
} // namespace ondara
