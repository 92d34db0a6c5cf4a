#include "main_program/engine/engine_observer.h"
#include "main_program/engine/sender_receive.h"
#include "main_program/engine/traffic_state.h"
#include "tests/support/fake_pacing_clock.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ondara {
namespace {

// A context without a socket: Recv only spends or owes time.
struct Bare {
    std::shared_ptr<TrafficState> traffic = TrafficState::Make();
    EngineObserver observer;
    SendContext ctx{0, SenderRunSettings{}, observer, RunSignals{}, *traffic, test::OwnRights()};
};

TEST(SenderReceive, CreditPaysWholeBudgetsAndIsKeptForLaterOnes) {
    struct Case {
        std::int32_t credit;
        std::int32_t budget;
        std::int32_t creditAfter;
    };
    constexpr std::uint64_t kMs = 1'000'000;
    // A budget the credit covers returns at once; a budget of 0 leaves the credit alone.
    for (const Case& c : {Case{30, 20, 10}, Case{30, 30, 0}, Case{15, 0, 15}, Case{0, 0, 0}}) {
        Bare bare;
        test::FakePacingClock clock;
        bare.ctx.pacer = PacketPacer(clock);
        Recv(bare.ctx, 0, 0);
        clock.now = bare.ctx.pacer.Next(0).dueNs + static_cast<std::uint64_t>(c.credit) * kMs;
        Recv(bare.ctx, c.budget, 0);
        EXPECT_EQ(bare.ctx.pacer.CreditNs(), static_cast<std::uint64_t>(c.creditAfter) * kMs)
            << c.credit << " " << c.budget;
    }
}

TEST(SenderReceive, AFailingDestinationFileIsDropped) {
    Bare bare;
    bare.ctx.destinationFile.Reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(bare.ctx.destinationFile.Valid());
    const char data[] = "payload";
    WriteDestFile(bare.ctx, data, sizeof data);
    EXPECT_FALSE(bare.ctx.destinationFile.Valid());
    WriteDestFile(bare.ctx, data, sizeof data); // nothing left to write to, no failure
}

} // namespace
} // namespace ondara
