// A running program's instance socket requests: known words, with the time of the user's action
// where the asker sent one, reach the window's thread in the order they came, after the socket
// thread has moved on; the rest never does.

#include "common/widgets/instance_requests.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using Kind = InstanceRequest::Kind;

TEST(InstanceRequestsTest, KnownWordsAreQueuedToTheWindowThreadInOrder) {
    QObject window;
    std::vector<InstanceRequest> seen;
    const auto handler = QueuedInstanceRequests(&window, [&seen](InstanceRequest r) { seen.push_back(r); });
    std::thread socketThread([&handler] {
        for (const char* line : {"RAISE 52761234", "HELLO", "STOP", "raise", "CLOSE"}) {
            handler(line, 1);
        }
    });
    socketThread.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs on the socket's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<InstanceRequest>{
                        {Kind::Raise, 52761234u}, {Kind::Stop, std::nullopt}, {Kind::Close, std::nullopt}}));
}

TEST(InstanceRequestsTest, ATimeIsOneNumberOfTheServersClockAfterOneBlank) {
    struct Case {
        const char* line;
        std::optional<InstanceRequest> request;
    };
    const Case cases[] = {
        {"RAISE", InstanceRequest{Kind::Raise, std::nullopt}},
        {"CLOSE 0", InstanceRequest{Kind::Close, 0u}},
        {"RAISE 4294967295", InstanceRequest{Kind::Raise, 4294967295u}},
        {"STOP 17", InstanceRequest{Kind::Stop, 17u}},
        {"RAISE 4294967296", std::nullopt},  // beyond the clock
        {"RAISE 00000000001", std::nullopt}, // more than ten digits
        {"RAISE ", std::nullopt},
        {"RAISE  17", std::nullopt},
        {"RAISE 17 ", std::nullopt},
        {"RAISE -17", std::nullopt},
        {"RAISE +17", std::nullopt},
        {"RAISE 0x1f", std::nullopt},
        {"RAISE17", std::nullopt},
        {"PAUSE 17", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceRequestOf(c.line), c.request) << "\"" << c.line << "\"";
    }
    EXPECT_EQ(platform::InstanceRequestText("RAISE", 52761234u), "RAISE 52761234");
    EXPECT_EQ(platform::InstanceRequestText("CLOSE", std::nullopt), "CLOSE");
}

TEST(InstanceRequestsTest, WhatIsQueuedForAWindowThatWentAwayIsDropped) {
    auto window = std::make_unique<QObject>();
    int calls = 0;
    const auto handler = QueuedInstanceRequests(window.get(), [&calls](InstanceRequest) { ++calls; });
    handler("CLOSE 17", 1);
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace ondara
