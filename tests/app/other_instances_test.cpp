#include "main_program/app/other_instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondara {
namespace {

struct FakeInstances {
    bool held = true;
    std::vector<pid_t> found;
    std::string holderMissed;
    std::vector<pid_t> killed;
    std::vector<std::string> requests;

    InstanceOperations Ops() {
        InstanceOperations ops;
        ops.markerHeld = [this] { return held; };
        ops.findMainPrograms = [this] {
            InstanceProcesses processes;
            for (const pid_t pid : found) {
                processes.tasks.push_back({pid, platform::UniqueFd(), "OndaraV2"});
            }
            processes.holderMissed = holderMissed;
            return processes;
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

// The marker answers, and neither the search nor the marker's connection gives a process of the
// user's: no success, whether the road stops or unloads.
TEST(OtherInstances, AnUnreachableHolderIsNoSuccess) {
    for (const bool unload : {false, true}) {
        FakeInstances fake;
        fake.found = {100};
        fake.holderMissed = "its holder 200 belongs to user 1002";
        EXPECT_EQ(ActOnOtherInstances(!unload, unload, fake.Ops()), InstanceActionResult::Unreachable);
        EXPECT_TRUE(fake.killed.empty());
        EXPECT_TRUE(fake.requests.empty());
    }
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
