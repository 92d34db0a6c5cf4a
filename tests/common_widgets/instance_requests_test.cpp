// A running program's instance socket requests: known words reach the window's thread in the
// order they came, after the socket thread has moved on; the rest never does.

#include "common/widgets/instance_requests.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace ondara {
namespace {

TEST(InstanceRequestsTest, KnownWordsAreQueuedToTheWindowThreadInOrder) {
    QObject window;
    std::vector<InstanceRequest> seen;
    const auto handler = QueuedInstanceRequests(&window, [&seen](InstanceRequest r) { seen.push_back(r); });
    std::thread socketThread([&handler] {
        for (const char* word : {"RAISE", "HELLO", "STOP", "raise", "CLOSE"}) {
            handler(word, 1);
        }
    });
    socketThread.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs on the socket's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector{InstanceRequest::Raise, InstanceRequest::Stop, InstanceRequest::Close}));
}

TEST(InstanceRequestsTest, WhatIsQueuedForAWindowThatWentAwayIsDropped) {
    auto window = std::make_unique<QObject>();
    int calls = 0;
    const auto handler = QueuedInstanceRequests(window.get(), [&calls](InstanceRequest) { ++calls; });
    handler("CLOSE", 1);
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace ondara
