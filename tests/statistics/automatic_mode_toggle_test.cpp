/*
 * Runs an AutomaticScheduler for real and checks that the rows it starts go through the sender
 * page's toggle, not through the base services' direct one. The scheduler calls
 * ToggleAutomaticModeServices, which combines SchedulerBase with the page; the page's launcher
 * then marks the row as running in the shared TrafficState, which the test polls. Page and
 * scheduler need each other, so the page's services get their scheduler pointer once both exist
 * and before automatic mode starts.
 */
#include "main_program/statistics/automatic_mode_toggle.h"

#include "common/text_field.h"
#include "main_program/engine/traffic_state.h"
#include "tests/statistics/statistics_test_support.h"
#include "tests/support/fake_sender_statistics_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ondara {
namespace {

class AckLauncher final : public SendThreadLauncher {
public:
    explicit AckLauncher(TrafficState& traffic) : traffic(traffic) {}
    // No send thread is created: the row is marked as running at once. Clear comes before the two
    // stores so that it can't undo them.
    int Start(int n) override {
        SenderCnxStatus& s = traffic.SenderStatus[static_cast<std::size_t>(n)];
        s.Clear();
        s.running = 1;
        s.state = kSenderSending;
        started.push_back(n);
        return kToggleOk;
    }
    void Stop(int) override {}
    TrafficState& traffic;
    std::vector<int> started; // written by the scheduler thread only while it runs
};

class SchedulerBase final : public AutomaticModeServices {
public:
    explicit SchedulerBase(TrafficState& traffic) : traffic(traffic) {}
    bool UnitaryMode() override { return false; }
    // Only rows 0 and 1 are ready, which is why the expected start list is {0, 1}.
    bool IsSenderCnxReady(int n) override { return n < 2; }
    bool IsIdle(int n) override {
        const SenderCnxStatus& s = traffic.SenderStatus[static_cast<std::size_t>(n)];
        return s.running.Load() == 0 && s.state.Load() == kSenderIdle;
    }
    bool Participates(int) override { return true; }
    bool RowLocked(int) override { return true; }
    // Counts toggles that bypass the page. The counter is atomic because the scheduler thread may
    // raise it while the test runs.
    void ToggleCnx(int) override { ++directToggles; }
    TrafficState& traffic;
    std::atomic<int> directToggles{0};
};

class ShortGaps final : public GapTimer {
public:
    // Ignores the requested gap and the abort event, so the test isn't slowed by real gaps between
    // starts.
    bool Wait(std::uint32_t, const platform::AbortEvent&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
};

// The page reads the scheduler's own run flag, as the program wires it.
class SchedulerPageServices final : public test::FakeSenderStatisticsServices {
public:
    bool AutomaticRunning(const ContextImage&) override {
        return scheduler != nullptr && scheduler->AutomaticRunning();
    }
    void ClearAutomaticRunning(ContextImage&) override { scheduler->StopAll(); }
    void SetCnxThreadStopEvent() override { scheduler->StopAll(); }
    AutomaticScheduler* scheduler = nullptr;
};

TEST(AutomaticModeToggle, SchedulerStartsRowsThroughTheToggle) {
    test::IdleTraffic reset;
    TrafficState& traffic = reset.traffic;
    auto context = test::DefaultContext();
    ContextImage* image = &context->LiveContextImage;
    image->unitaryMode = 0;
    AckLauncher launcher{traffic};
    SchedulerPageServices services;
    SenderStatisticsState page(traffic, launcher, services, *context);
    auto base = std::make_unique<SchedulerBase>(traffic);
    // Ownership moves to toggles on the next line; this raw pointer stays usable for as long as
    // toggles keeps the object.
    SchedulerBase* baseView = base.get();
    ToggleAutomaticModeServices toggles(std::move(base), page);
    ShortGaps gaps;
    EngineObserver observer;
    AutomaticScheduler scheduler(toggles, observer, &gaps);
    // Two of the services call StopAll through this pointer without a null check, so it must be
    // set before anything can stop the page.
    services.scheduler = &scheduler;

    ASSERT_TRUE(scheduler.StartAutomaticMode(image->StartTimeLaws, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((traffic.SenderStatus[0].running.Load() == 0 || traffic.SenderStatus[1].running.Load() == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    page.OnStopAll();
    // The started list has no lock, so the scheduler thread must have ended before the list is
    // read below.
    scheduler.Join();
    EXPECT_EQ(launcher.started, (std::vector<int>{0, 1}));
    EXPECT_EQ(baseView->directToggles.load(), 0);
    EXPECT_EQ(traffic.SenderStatus[0].running.Load(), 0);
    EXPECT_EQ(traffic.SenderStatus[1].running.Load(), 0);
    EXPECT_FALSE(scheduler.AutomaticRunning());
}

} // namespace
} // namespace ondara
