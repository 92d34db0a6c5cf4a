// A context whose statistics exports name FIFOs: the program refuses both files at once, keeps
// sending and receiving, and still ends in order on a termination signal.

#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

void ExportTo(ExportParameters& e, std::uint8_t part, const std::string& file) {
    e.defined = 1;
    e.enabled = 1;
    e.part = part;
    CopyText(e.fileName, file);
    e.connections[0] = 1;
    e.statistics[0] = 1;
    e.maxSizeMB = 10;
}

TEST(ExportFifoE2e, FifoExportsAreRefusedAndTheProgramStaysResponsive) {
    const int rpcPort = test::FreePort();
    ASSERT_GT(rpcPort, 0);
    test::WriteMainSettings(rpcPort, 0x10003);
    test::TempDir dir;
    const std::string senderFifo = dir.file("sender.fifo");
    const std::string receiverFifo = dir.file("receiver.fifo");
    ASSERT_EQ(::mkfifo(senderFifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(receiverFifo.c_str(), 0600), 0);

    const int port = test::FreePort();
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->refreshPeriod = 1;
    CnxParameters& rx = image->ReceiverCnx[0];
    test::LoopbackUdpRow(rx, true, port);
    rx.receiverMode = kReceiverAbsorber;
    CnxParameters& tx = image->SenderCnx[0];
    test::LoopbackUdpRow(tx, false, port);
    tx.generator.generatorType = 1;
    tx.generator.packetCount = 0;
    tx.generator.sizeFixed = 200;
    tx.generator.delayFixed = 5;
    ExportTo(image->SenderExportParameters, 0, senderFifo);
    ExportTo(image->ReceiverExportParameters, 1, receiverFifo);
    const std::string context = dir.file("fifo.ctx");
    ASSERT_TRUE(SaveContextFile(context, *image));

    test::MainProgramProcess p({"-CONTEXT:" + context, "-R", "-S01"});
    ASSERT_GT(p.Pid(), 0);
    const std::string trace = test::ProcessTempDir() + "/trace.log";
    auto traced = [&](const std::string& what) {
        return std::filesystem::exists(trace) && test::ReadFile(trace).find(what) != std::string::npos;
    };
    // Both opens were refused (nobody ever opens the FIFOs' read ends).
    EXPECT_TRUE(test::Eventually(
        [&] {
            return traced("Ondr:Can't open export file '" + senderFifo + "'") &&
                   traced("Ondr:Can't open export file '" + receiverFifo + "'");
        },
        30s))
        << (std::filesystem::exists(trace) ? test::ReadFile(trace) : std::string());
    EXPECT_TRUE(p.Running());
    // The GUI thread still runs the shut-down that the signal asks for.
    ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
    EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
    struct stat st {};
    ASSERT_EQ(::stat(senderFifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // left as it was
}

} // namespace
} // namespace ondara
