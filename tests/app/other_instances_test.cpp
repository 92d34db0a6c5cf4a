#include "main_program/app/other_instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara {
namespace {

struct FakeInstances {
    bool held = true;
    std::vector<pid_t> found;
    std::vector<pid_t> killed;
    std::vector<std::string> requests;

    InstanceOperations Ops() {
        InstanceOperations ops;
        ops.markerHeld = [this] { return held; };
        ops.findMainPrograms = [this] {
            std::vector<FoundTask> tasks;
            for (const pid_t pid : found) {
                tasks.push_back({pid, platform::UniqueFd(), "OndaraV2"});
            }
            return tasks;
        };
        ops.kill = [this](const FoundTask& task) {
            killed.push_back(task.pid);
            return 0;
        };
        ops.request = [this](std::string_view r) {
            requests.emplace_back(r);
            return true;
        };
        ops.self = 100;
        return ops;
    }
};

TEST(OtherInstances, NothingWithoutRunningInstance) {
    FakeInstances fake;
    fake.held = false;
    fake.found = {100, 200};
    EXPECT_EQ(ActOnOtherInstances(true, true, fake.Ops()), InstanceActionResult::NoInstance);
    EXPECT_TRUE(fake.killed.empty());
    EXPECT_TRUE(fake.requests.empty());
}

TEST(OtherInstances, OnlyThisProcessFound) {
    FakeInstances fake;
    fake.found = {100};
    EXPECT_EQ(ActOnOtherInstances(false, true, fake.Ops()), InstanceActionResult::NoOtherProcess);
    EXPECT_TRUE(fake.killed.empty());
}

TEST(OtherInstances, UnloadKillsEveryOtherProcessEvenWithStop) {
    FakeInstances fake;
    fake.found = {200, 100, 300};
    EXPECT_EQ(ActOnOtherInstances(true, true, fake.Ops()), InstanceActionResult::Killed);
    EXPECT_EQ(fake.killed, (std::vector<pid_t>{200, 300}));
    EXPECT_TRUE(fake.requests.empty());
}

TEST(OtherInstances, StopAsksTheHolderOnce) {
    FakeInstances fake;
    fake.found = {200, 100, 300};
    EXPECT_EQ(ActOnOtherInstances(true, false, fake.Ops()), InstanceActionResult::Stopped);
    EXPECT_EQ(fake.requests, (std::vector<std::string>{"STOP"}));
    EXPECT_TRUE(fake.killed.empty());
}

} // namespace
} // namespace ondara
