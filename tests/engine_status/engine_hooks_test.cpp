/*
 * Checks that the reset function made by RunTimeResetFor ties loading a default context to the
 * traffic state. The test marks connection 3 as running by writing its record, sees that through
 * senderAccess, then loads the defaults again and finds the record cleared.
 */
#include "main_program/core/default_context.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/fake_context_services.h"

#include <gtest/gtest.h>

#include <memory>

namespace ondara {
namespace {

TEST(EngineHooks, DefaultContextClearsStatusAndChecksSeeRunningConnections) {
    const auto traffic = TrafficState::Make();
    auto live = std::make_unique<ContextImage>();
    SenderStatusAccess& senders = traffic->senderAccess;
    const RunTimeResetFunction reset = RunTimeResetFor(*traffic, *live);
    test::FakeContextServices services;
    InitDefaultContext(*live, 0, services, reset);
    EXPECT_FALSE(IsAnySenderCnxActive(senders));

    traffic->SenderStatus[3].running = 1;
    traffic->SenderStatus[3].state = kSenderSending;
    traffic->SenderStatus[3].bytesSent = 1234;
    EXPECT_TRUE(IsAnySenderCnxActive(senders));
    EXPECT_EQ(CountRunningSenderCnx(senders), 1);

    InitDefaultContext(*live, 0, services, reset);
    EXPECT_EQ(traffic->SenderStatus[3].bytesSent.Load(), 0u);
    EXPECT_FALSE(IsAnySenderCnxActive(senders));

    // A refusal goes straight to the live record, setting the text and the failed flag together,
    // here for a connection that has not run.
    senders.ReportRefusal(5, "refused");
    EXPECT_EQ(traffic->SenderStatus[5].statusText.Get(), "refused");
    EXPECT_EQ(traffic->SenderStatus[5].failed.Load(), 1);
}

} // namespace
} // namespace ondara
