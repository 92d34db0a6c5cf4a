#include "main_program/core/settings.h"
#include "main_program/engine/send_context.h"

#include <gtest/gtest.h>

#include <memory>

namespace ondara {
namespace {

TEST(SendContextSettings, ARunCopiesItsRowTheChosenLawAndTheSettings) {
    auto image = std::make_unique<ContextImage>();
    image->SenderCnx[3].port = 4321;
    image->SenderCnx[3].generator.volumeLaw = 2;
    image->VolumeLaws[2].parameters.p1 = 22;
    image->VolumeLaws[5].parameters.p1 = 55;
    image->VolumeLaws[kLawCount - 1].parameters.p1 = 99;
    image->automaticVolumeLaw = 5;
    image->InterPacketDelayLaws[4].parameters.p2 = 44;
    image->udpEchoWait = 123;
    image->SenderExportParameters.enabled = 1;
    image->SenderExportParameters.connections[3] = 1;
    MainSettings settings;
    settings.sendTimeoutMs = 777;
    settings.tcpConnectRetryCounter = 3;
    InterfaceBinding binding;
    binding.ipv4Address = 0x0100007F;

    struct Case {
        std::uint8_t unitary;
        std::int32_t rowLaw;
        double expectedP1;
    };
    // Unitary mode takes the row's law, automatic mode the automatic one; an index beyond the
    // table is its last law.
    for (const Case& c : {Case{1, 2, 22}, Case{0, 2, 55}, Case{1, 1000, 99}}) {
        image->unitaryMode = c.unitary;
        image->SenderCnx[3].generator.volumeLaw = c.rowLaw;
        const SenderRunSettings run = MakeSenderRunSettings(*image, 3, binding, settings, 0);
        EXPECT_EQ(run.volumeLaw.p1, c.expectedP1);
        EXPECT_EQ(run.unitaryMode, c.unitary != 0);
        EXPECT_EQ(run.record.port, 4321);
        EXPECT_EQ(run.delayLaws[4].p2, 44);
        EXPECT_EQ(run.udpEchoWait, 123);
        EXPECT_TRUE(run.exportEnabled);
        EXPECT_EQ(run.exportConnections[3], 1);
        EXPECT_EQ(run.sendTimeoutMs, 777u);
        EXPECT_EQ(run.tcpConnectRetryCounter, 3u);
        EXPECT_EQ(run.binding, binding);
    }
}

} // namespace
} // namespace ondara
