// The receiver export of a real run started from the command line: a UDP Absorber receiving
// 1,000-byte datagrams every 10 ms writes Rx throughput rows of about 800 kb/s and "N/A" for Tx,
// never the 0.00 of a rate nobody computed.

#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/socket.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

// The Tx and Rx throughput fields of the periodic rows of connection #01.
std::vector<std::pair<std::string, std::string>> PeriodicRates(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> rates;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("Connection #01 (UDP)\t", 0) != 0) {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            fields.push_back(cell);
        }
        // Head, date, time, Tx throughput, Rx throughput.
        if (fields.size() == 5) {
            rates.emplace_back(fields[3], fields[4]);
        }
    }
    return rates;
}

TEST(ReceiverThroughputE2e, AnAbsorberRowExportsItsRxThroughput) {
    const int rpcPort = test::FreePort();
    ASSERT_GT(rpcPort, 0);
    test::WriteMainSettings(rpcPort, 0x10003);
    test::TempDir dir;
    const int port = test::FreePort();
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->refreshPeriod = 1;
    image->samplingPeriod = 1;
    image->fileTransferPort = test::FreePort();
    for (int n = 0; n < kCnxCount; ++n) {
        image->ReceiverCnx[n].receiverMode = kReceiverDisable;
    }
    test::SetLoopbackPair(*image, 0, kProtocolUdp, port, 1000, 10, 800);
    ExportParameters& e = image->ReceiverExportParameters;
    const std::string exportFile = dir.file("receiver.txt");
    e.part = 1;
    e.defined = 1;
    e.enabled = 1;
    e.anyConnection = 1;
    e.anyStatistic = 1;
    e.connections[0] = 1;
    e.statistics[0] = 1; // Tx throughput
    e.statistics[4] = 1; // Rx throughput
    e.maxSizeMB = 10;
    CopyText(e.fileName, exportFile);
    const std::string context = dir.file("throughput.ctx");
    ASSERT_TRUE(SaveContextFile(context, *image));

    test::MainProgramProcess p({"-CONTEXT:" + context, "-R", "-S01"});
    ASSERT_GT(p.Pid(), 0);
    // 100 datagrams of 1,000 bytes a second: 800 kb/s, give or take a datagram per second.
    auto steadyRows = [&] {
        int steady = 0;
        for (const auto& [txField, rxField] : PeriodicRates(ReadIfExists(exportFile))) {
            const double rxRate = std::strtod(rxField.c_str(), nullptr);
            if (txField == "N/A" && rxRate >= 784.0 && rxRate <= 816.0) {
                ++steady;
            }
        }
        return steady;
    };
    EXPECT_TRUE(test::Eventually([&] { return steadyRows() >= 3; }, 30s)) << ReadIfExists(exportFile);
    const std::string text = ReadIfExists(exportFile);
    // Before a whole second of traffic is counted the rate is not measured yet; never 0.00.
    for (const auto& [txField, rxField] : PeriodicRates(text)) {
        EXPECT_EQ(txField, "N/A") << text;
        EXPECT_TRUE(rxField == "N/A" || std::strtod(rxField.c_str(), nullptr) > 0.0) << text;
    }
    EXPECT_NE(text.find("Connection #01 (UDP) START\t"), std::string::npos) << text;
    const std::string trace = ReadIfExists(test::ProcessTempDir() + "/trace.log");
    EXPECT_EQ(trace.find("Error : Throughput is null"), std::string::npos);
    ASSERT_TRUE(test::SendMainRequest("CLOSE"));
    EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
}

} // namespace
} // namespace ondara
