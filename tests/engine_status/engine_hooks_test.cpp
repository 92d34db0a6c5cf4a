#include "main_program/core/default_context.h"
#include "main_program/core/readiness.h"
#include "main_program/engine/cnx_status.h"
#include "main_program/engine/engine_hooks.h"
#include "main_program/engine/traffic_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace ondara {
namespace {

TEST(EngineHooks, DefaultContextClearsStatusAndChecksSeeRunningConnections) {
    const auto traffic = TrafficState::Make();
    auto live = std::make_unique<ContextImage>();
    InstallEngineHooks(*traffic, *live);
    InitDefaultContext(*live, 0);
    EXPECT_FALSE(IsAnySenderCnxActive());

    traffic->SenderStatus[3].running = 1;
    traffic->SenderStatus[3].state = kSenderSending;
    traffic->SenderStatus[3].bytesSent = 1234;
    EXPECT_TRUE(IsAnySenderCnxActive());
    EXPECT_EQ(CountRunningSenderCnx(), 1);

    InitDefaultContext(*live, 0);
    EXPECT_EQ(traffic->SenderStatus[3].bytesSent.Load(), 0u);
    EXPECT_FALSE(IsAnySenderCnxActive());

    CurrentSenderStatusAccess().ReportRefusal(5, "refused");
    EXPECT_EQ(traffic->SenderStatus[5].statusText.Get(), "refused");
    EXPECT_EQ(traffic->SenderStatus[5].failed.Load(), 1);

    SetSenderStatusAccess(nullptr);
    SetRunTimeStatusReset({});
}

} // namespace
} // namespace ondara
