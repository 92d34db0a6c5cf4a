// The places kept for callers that do not call back to back go by the calling process, not by its
// connections: a process that connects again for every call, or spreads its calls over many
// connections, is still back to back, and another process still gets a reserved place.

#include "platform/rpc/rpc_client.h"
#include "platform/rpc/rpc_server.h"
#include "tests/rpc/echo_interface.h"
#include "tests/rpc_net/echo_calls.h"
#include "tests/support/forked_child.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <future>

namespace ondara::platform::rpc {
namespace {

using namespace std::chrono_literals;
using test::Bounded;
using test::EchoInterface;
using test::Int;

bool TooBusy(const RpcCallResult& result) {
    return result.status == RpcStatus::kFault && result.faultStatus == kFaultServerTooBusy;
}

TEST(RpcCallReserve, ACallerThatConnectsAgainForEveryCallIsStillBackToBack) {
    const auto port = static_cast<std::uint16_t>(test::FreePort());
    // Another process, forked before the server's threads exist: one call each time it is told.
    test::ForkedChild other([port](const test::ForkedChild::Report& report) {
        RpcBinding binding("127.0.0.1", port, EchoInterface::Id(), Bounded());
        const RpcCallResult result = binding.Call(0, Int(1));
        report(result.status == RpcStatus::kOk ? 'y' : TooBusy(result) ? 'b' : 'n');
    });
    ASSERT_TRUE(other.Started());
    RpcServerOptions options;
    options.maxCalls = 3;
    options.reservedCalls = 1;
    options.backToBackCalls = 3;
    const auto echo = std::make_shared<EchoInterface>();
    RpcServer server(test::OwnRights(), options);
    server.RegisterInterface(echo);
    ASSERT_EQ(server.Listen(port), 0);

    // Calls that wait hold every place but the reserved one.
    RpcBinding waiting("127.0.0.1", port, EchoInterface::Id(), Bounded());
    auto first = std::async(std::launch::async, [&] { return waiting.Call(2, {}); });
    auto second = std::async(std::launch::async, [&] { return waiting.Call(2, {}); });
    ASSERT_TRUE(echo->WaitEntered(2));

    // Calls without pause, each on a new connection: once more than backToBackCalls of this
    // process fall in one second, the reserved place is refused to them.
    int served = 0;
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) {
        RpcBinding once("127.0.0.1", port, EchoInterface::Id(), Bounded());
        const RpcCallResult result = once.Call(0, Int(i));
        refused = TooBusy(result);
        if (!refused) {
            ASSERT_EQ(result.status, RpcStatus::kOk) << i;
            ++served;
        }
    }
    EXPECT_TRUE(refused) << "never back to back in " << served << " calls";
    EXPECT_GE(served, 1);
    // Another process that calls now and then takes the reserved place.
    EXPECT_EQ(other.Go(10s), std::optional<char>('y'));

    echo->Release();
    EXPECT_EQ(first.get().status, RpcStatus::kOk);
    EXPECT_EQ(second.get().status, RpcStatus::kOk);
}

} // namespace
} // namespace ondara::platform::rpc
