// A server whose answer never ends (empty fragments without the last flag, sent without pause):
// the call still ends at its deadline, at its stop, or at the answer's size cap.

#include "platform/rpc/rpc_client.h"
#include "platform/wait_delay.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/echo_calls.h"
#include "tests/support/endless_fragments.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>

namespace ondara::platform::rpc {
namespace {

using namespace std::chrono_literals;
using test::EchoInterface;
using test::Int;

struct EndlessCase {
    const char* name;
    std::size_t maxResponseSize;
    // Starts the call; `stop` is the binding's stop event, `callStop` the call's own.
    std::function<RpcCallResult(RpcBinding&, const AbortEvent& callStop)> call;
    // Done once the answer streams.
    std::function<void(const AbortEvent& stop, const AbortEvent& callStop)> meanwhile;
    RpcStatus status;
    std::chrono::milliseconds atLeast;
};

TEST(RpcEndlessAnswer, TheCallEndsAtItsDeadlineItsStopOrTheAnswersCap) {
    constexpr std::size_t kNoCap = std::numeric_limits<std::size_t>::max();
    const auto none = [](const AbortEvent&, const AbortEvent&) {};
    const EndlessCase cases[] = {
        {"deadline", kNoCap,
         [](RpcBinding& binding, const AbortEvent&) {
             return binding.Call(0, Int(1), IoClock::now() + 400ms);
         },
         none, RpcStatus::kTimeout, 400ms},
        {"the call's own stop", kNoCap,
         [](RpcBinding& binding, const AbortEvent& callStop) {
             return binding.Call(0, Int(1), {}, callStop.Fd());
         },
         [](const AbortEvent&, const AbortEvent& callStop) { callStop.Set(); }, RpcStatus::kStopped, 0ms},
        {"the binding's stop past its deadline", kNoCap,
         [](RpcBinding& binding, const AbortEvent&) { return binding.Call(0, Int(1)); },
         [](const AbortEvent& stop, const AbortEvent&) { stop.Set(); }, RpcStatus::kStopped, 0ms},
        {"size cap", 64 * 1024,
         [](RpcBinding& binding, const AbortEvent&) { return binding.Call(0, Int(1)); }, none,
         RpcStatus::kProtocolError, 0ms},
    };
    for (const EndlessCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::EndlessAnswerPeer peer;
        ASSERT_TRUE(peer.Listening());
        AbortEvent stop;
        AbortEvent callStop;
        // The binding's stop lets a call go on until this deadline: already past.
        const std::atomic<std::int64_t> stopDeadlineNs{1};
        RpcBindingOptions options;
        options.timeout = 120s; // beyond the test's own wait: only the case's end may end the call
        options.maxResponseSize = c.maxResponseSize;
        options.stopFd = stop.Fd();
        options.stopDeadlineNs = &stopDeadlineNs;
        RpcBinding binding("127.0.0.1", static_cast<std::uint16_t>(peer.Port()), EchoInterface::Id(),
                           options);
        const auto began = IoClock::now();
        auto call = std::async(std::launch::async, [&] { return c.call(binding, callStop); });
        ASSERT_TRUE(test::Eventually([&] { return peer.Answered() == 1; }));
        c.meanwhile(stop, callStop);
        ASSERT_EQ(call.wait_for(30s), std::future_status::ready) << "the call still takes the answer";
        const RpcCallResult result = call.get();
        EXPECT_EQ(result.status, c.status);
        EXPECT_GE(IoClock::now() - began, c.atLeast);
        if (c.status != RpcStatus::kStopped) { // a stop may come before the first whole fragment
            EXPECT_GT(result.answerBytes, 0u) << "the answer had begun";
        }
        EXPECT_TRUE(result.stub.empty());
        if (c.maxResponseSize != kNoCap) {
            EXPECT_GT(result.answerBytes, c.maxResponseSize);
            EXPECT_LE(result.answerBytes, c.maxResponseSize + kResponseHeaderSize);
        }
    }
}

// An answer of 24-byte fragments up to the 1 MiB cap is read in large blocks, not a receive or two
// for each fragment, and every byte of it counts against the cap.
TEST(RpcEndlessAnswer, SmallFragmentsAreReadInLargeBlocks) {
    test::EndlessAnswerPeer peer;
    ASSERT_TRUE(peer.Listening());
    RpcBindingOptions options;
    options.timeout = 120s; // only the cap ends the call
    RpcBinding binding("127.0.0.1", static_cast<std::uint16_t>(peer.Port()), EchoInterface::Id(), options);
    const RpcCallResult result = binding.Call(0, Int(1));
    ASSERT_EQ(result.status, RpcStatus::kProtocolError);
    EXPECT_GT(result.answerBytes, options.maxResponseSize);
    EXPECT_LE(result.answerBytes, options.maxResponseSize + kResponseHeaderSize);
    const std::size_t fragments = result.answerBytes / kResponseHeaderSize;
    ASSERT_GT(result.answerReceives, 0u);
    // At least 1 KiB a receive on average, where fragment by fragment took two for each.
    EXPECT_LE(result.answerReceives, result.answerBytes / 1024)
        << result.answerReceives << " receives for " << fragments << " fragments";
}

} // namespace
} // namespace ondara::platform::rpc
