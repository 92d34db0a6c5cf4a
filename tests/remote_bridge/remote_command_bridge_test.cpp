// The program side of the remote commands: work from an RPC call thread runs on the GUI thread,
// waits there with a bound, and gives up at once when shut-down has begun.

#include "main_program/main_window/main_job.h"
#include "main_program/main_window/program_services.h"
#include "main_program/main_window/remote_command_bridge.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/statistics/statistics_columns_services.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace ondara {
namespace {

using namespace std::chrono_literals;

class NoLists final : public StatisticsColumnsServices {
public:
    void SetupColumns(bool) override {}
};

class Bridge : public ::testing::Test {
protected:
    std::unique_ptr<ContextState> state = std::make_unique<ContextState>();
    MainSettings settings;
    AutomationState automation;
    SystemInterfaceSource interfaces;
    MainJob job{*state, settings, automation, interfaces, test::OwnRights()};
    test::FakeMainWindow window;
    FileReceivingThread fileServer{*state, settings, window, test::OwnRights()};
    ProgramServices services{job, fileServer};
    NoLists columns;
};

TEST_F(Bridge, WorkOfACallThreadRunsOnTheGuiThread) {
    RemoteCommandBridge bridge(job, services, columns, 5s);
    QThread* ranOn = nullptr;
    auto call = std::async(std::launch::async, [&] {
        return bridge.RunOnProgramThread([&] { ranOn = QThread::currentThread(); });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.wait_for(0s) == std::future_status::ready; }, 10000));
    EXPECT_TRUE(call.get());
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    // From the GUI thread itself the work runs at once.
    bool direct = false;
    EXPECT_TRUE(bridge.RunOnProgramThread([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST_F(Bridge, WorkNotTakenUpInTimeIsCancelledForGood) {
    RemoteCommandBridge bridge(job, services, columns, 200ms);
    std::atomic<bool> ran{false};
    // The GUI thread is busy (this test does not let it run events) past the bound.
    const auto began = std::chrono::steady_clock::now();
    auto call =
        std::async(std::launch::async, [&] { return bridge.RunOnProgramThread([&] { ran = true; }); });
    EXPECT_FALSE(call.get());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_FALSE(ran.load()); // the caller has gone: its work never runs
}

TEST_F(Bridge, ShutdownEndsAWaitAndRefusesNewWork) {
    RemoteCommandBridge bridge(job, services, columns, 60s);
    std::atomic<bool> ran{false};
    auto call =
        std::async(std::launch::async, [&] { return bridge.RunOnProgramThread([&] { ran = true; }); });
    EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout);
    const auto began = std::chrono::steady_clock::now();
    bridge.BeginShutdown();
    EXPECT_FALSE(call.get());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_FALSE(bridge.RunOnProgramThread([&] { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
}

} // namespace
} // namespace ondara
