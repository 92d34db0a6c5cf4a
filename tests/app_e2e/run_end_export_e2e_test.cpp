// What the export files keep of a run of the real program: every START row has its END row,
// written before the file closes, however the run ends (a termination signal, a STOP request);
// the periodic rows are one refresh period apart; a connection the system refuses says why.

#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "main_program/core/default_context.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/export_rows.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

#include <linux/capability.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

// A context of `rows` sender connections, each to its own receiver connection on a free port:
// the even rows TCP, the odd ones UDP; endless traffic of 200-byte packets every 20 ms.
std::string WriteRunContext(const test::TempDir& dir, int rows, const std::string& senderExport,
                            const std::string& receiverExport) {
    auto image = test::QuietContext();
    for (int n = 0; n < rows; ++n) {
        test::SetLoopbackPair(*image, n, n % 2 == 0 ? kProtocolTcp : kProtocolUdp, test::FreePort(), 200, 20,
                              0);
    }
    test::ExportAll(image->SenderExportParameters, 0, senderExport);
    test::ExportAll(image->ReceiverExportParameters, 1, receiverExport);
    const std::string context = dir.file("run.ctx");
    EXPECT_TRUE(SaveContextFile(context, *image));
    return context;
}

using test::ExportRow;
using test::ExportRows;
using test::Listed;
using test::PeriodicTimes;

int CountEvents(const std::string& fileText, const std::string& event) {
    int count = 0;
    for (const ExportRow& row : ExportRows(fileText)) {
        count += row.event == event ? 1 : 0;
    }
    return count;
}

// Each connection has one START row and, after it, one END row; no periodic row follows the last
// END row. ERROR rows are left aside: a TCP sender may report the reset of a receiver that stopped
// first.
void ExpectEveryStartEnded(const std::string& fileText, int connections) {
    std::vector<ExportRow> rows = ExportRows(fileText);
    std::erase_if(rows, [](const ExportRow& row) { return row.event == "ERROR"; });
    std::map<int, std::vector<std::string>> events;
    for (const ExportRow& row : rows) {
        if (!row.event.empty()) {
            events[row.cnx].push_back(row.event);
        }
    }
    EXPECT_EQ(static_cast<int>(events.size()), connections) << fileText;
    for (const auto& [cnx, list] : events) {
        EXPECT_EQ(list, (std::vector<std::string>{"START", "END"})) << "connection " << cnx << "\n"
                                                                    << fileText;
    }
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().event, "END") << fileText;
}

class RunEndExportE2e : public ::testing::Test {
protected:
    void SetUp() override {
        const int rpcPort = test::FreePort();
        ASSERT_GT(rpcPort, 0);
        test::WriteMainSettings(rpcPort, 0x10003);
    }

    std::string Trace() const { return ReadIfExists(test::ProcessTempDir() + "/trace.log"); }

    test::TempDir dir;
    const std::string senderExport = dir.file("sender.txt");
    const std::string receiverExport = dir.file("receiver.txt");
};

class TerminationSignalE2e : public RunEndExportE2e, public ::testing::WithParamInterface<int> {};

TEST_P(TerminationSignalE2e, EveryStartRowGetsItsEndRowBeforeTheProgramEnds) {
    const std::string context = WriteRunContext(dir, kCnxCount, senderExport, receiverExport);
    test::MainProgramProcess p({"-CONTEXT:" + context, "-R", "-SALL"});
    ASSERT_GT(p.Pid(), 0);
    ASSERT_TRUE(test::Eventually(
        [&] {
            return CountEvents(ReadIfExists(senderExport), "START") == kCnxCount &&
                   CountEvents(ReadIfExists(receiverExport), "START") == kCnxCount;
        },
        60s))
        << ReadIfExists(senderExport) << "\n"
        << ReadIfExists(receiverExport);
    ASSERT_EQ(::kill(p.Pid(), GetParam()), 0);
    EXPECT_EQ(p.WaitExit(30s), std::optional<int>(0));
    ExpectEveryStartEnded(ReadIfExists(senderExport), kCnxCount);
    ExpectEveryStartEnded(ReadIfExists(receiverExport), kCnxCount);
    EXPECT_EQ(Trace().find("did not end within"), std::string::npos) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalE2e, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "Term"
                                                : info.param == SIGINT ? "Int"
                                                                       : "Hup");
                         });

TEST_F(RunEndExportE2e, StopRequestWritesTheReceiverEndRowsBeforeItsExportCloses) {
    const std::string context = WriteRunContext(dir, 4, senderExport, receiverExport);
    test::MainProgramProcess p({"-CONTEXT:" + context, "-R", "-SALL"});
    ASSERT_GT(p.Pid(), 0);
    ASSERT_TRUE(
        test::Eventually([&] { return CountEvents(ReadIfExists(receiverExport), "START") == 4; }, 60s))
        << ReadIfExists(receiverExport);
    // A second start with -STOP asks the running program to stop its traffic; it goes on.
    EXPECT_EQ(test::RunMainProgram({"-STOP"}), std::optional<int>(0));
    ASSERT_TRUE(test::Eventually([&] { return CountEvents(ReadIfExists(receiverExport), "END") == 4; }, 30s))
        << ReadIfExists(receiverExport);
    EXPECT_TRUE(test::Eventually([&] { return CountEvents(ReadIfExists(senderExport), "END") == 4; }, 30s))
        << ReadIfExists(senderExport);
    EXPECT_TRUE(p.Running());
    // Stop Receiving closed the receiver export: its END rows were written before, nothing after.
    const std::string receiverText = ReadIfExists(receiverExport);
    ExpectEveryStartEnded(receiverText, 4);
    ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
    EXPECT_EQ(p.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(ReadIfExists(receiverExport), receiverText);
    ExpectEveryStartEnded(ReadIfExists(senderExport), 4);
}

// The refresh period alone writes periodic rows: they come from a one-second tick, and each refresh
// writes the rows of both files together, so a row written anywhere else shows in one file only.
// No bound on a single gap: a loaded machine may hold a tick back, past the next one too.
TEST_F(RunEndExportE2e, PeriodicRowsAreOneRefreshPeriodApart) {
    const std::string context = WriteRunContext(dir, 2, senderExport, receiverExport);
    test::MainProgramProcess p({"-CONTEXT:" + context, "-R", "-S01", "-S02"});
    ASSERT_GT(p.Pid(), 0);
    // Enough for a run of seven rows on time besides one held back.
    constexpr std::size_t kRows = 8;
    ASSERT_TRUE(test::Eventually(
        [&] {
            const std::string receiverText = ReadIfExists(receiverExport);
            return PeriodicTimes(receiverText, 1).size() >= kRows &&
                   PeriodicTimes(receiverText, 2).size() >= kRows &&
                   PeriodicTimes(ReadIfExists(senderExport), 1).size() >= kRows;
        },
        60s));
    ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
    EXPECT_EQ(p.WaitExit(30s), std::optional<int>(0));
    const std::string receiverText = ReadIfExists(receiverExport);
    const std::string senderText = ReadIfExists(senderExport);
    for (int cnx : {1, 2}) {
        const std::vector<double> received = PeriodicTimes(receiverText, cnx);
        const std::vector<double> sent = PeriodicTimes(senderText, cnx);
        ASSERT_GE(received.size(), kRows);
        ASSERT_GE(sent.size(), kRows);
        EXPECT_EQ(test::OneSecondTickFault(received), "") << "receiver cnx " << cnx << ": " << Listed(received);
        EXPECT_EQ(test::OneSecondTickFault(sent), "") << "sender cnx " << cnx << ": " << Listed(sent);
        // While both run, the two files have the same refreshes: one row each, the receiver's
        // written just before the sender's.
        constexpr double kSameRefresh = 0.5;
        const double from = std::max(received.front(), sent.front()) - kSameRefresh;
        const double to = std::min(received.back(), sent.back()) + kSameRefresh;
        auto within = [&](const std::vector<double>& times) {
            std::vector<double> kept;
            std::copy_if(times.begin(), times.end(), std::back_inserter(kept),
                         [&](double t) { return t >= from && t <= to; });
            return kept;
        };
        const std::vector<double> r = within(received);
        const std::vector<double> s = within(sent);
        ASSERT_EQ(r.size(), s.size())
            << "cnx " << cnx << "\nreceiver " << Listed(received) << "\nsender   " << Listed(sent);
        for (std::size_t i = 0; i < r.size(); ++i) {
            EXPECT_LT(std::abs(s[i] - r[i]), kSameRefresh)
                << "cnx " << cnx << "\nreceiver " << Listed(received) << "\nsender   " << Listed(sent);
        }
    }
}

// A process without CAP_NET_RAW in a network of its own (where no group may open ping sockets):
// the system refuses the ICMP connection's socket, and the export and the trace say so.
TEST_F(RunEndExportE2e, ASocketTheSystemRefusesIsReported) {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    image->refreshPeriod = 1;
    image->fileTransferPort = test::FreePort();
    CnxParameters& tx = image->SenderCnx[0];
    CopyText(tx.address, "127.0.0.1");
    CopyText(tx.interfaceText, "Undefined");
    tx.ipVersion = kIpVersion4;
    tx.protocol = kProtocolIcmp;
    tx.generator.generatorType = 1;
    tx.generator.packetCount = 0;
    tx.generator.sizeFixed = 64;
    tx.generator.delayFixed = 100;
    test::ExportAll(image->SenderExportParameters, 0, senderExport);
    const std::string context = dir.file("icmp.ctx");
    ASSERT_TRUE(SaveContextFile(context, *image));

    // Network namespace and capability bounding set are the calling thread's: the program is
    // started from a thread that gives both up, as a copy without the file capabilities the
    // build grants it.
    const std::string program = dir.file("OndaraV2");
    std::filesystem::copy_file(ONDARA_MAIN_PROGRAM_PATH, program);
    std::unique_ptr<test::MainProgramProcess> p;
    std::string why;
    std::thread starter([&] {
        why = test::EnterPrivateNetwork();
        if (why.empty() && ::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0) {
            why = "cannot drop CAP_NET_RAW";
        }
        if (why.empty()) {
            p = std::make_unique<test::MainProgramProcess>(
                std::vector<std::string>{"-CONTEXT:" + context, "-S01"}, program);
        }
    });
    starter.join();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_GT(p->Pid(), 0);
    const std::string refusal = "Ondr:Can't create ICMP socket cause ";
    EXPECT_TRUE(test::Eventually([&] { return Trace().find(refusal) != std::string::npos; }, 30s)) << Trace();
    EXPECT_TRUE(test::Eventually(
        [&] {
            for (const ExportRow& row : ExportRows(ReadIfExists(senderExport))) {
                if (row.cnx == 1 && row.event == "ERROR" && row.text.find(refusal) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        30s))
        << ReadIfExists(senderExport);
    ASSERT_EQ(::kill(p->Pid(), SIGTERM), 0);
    EXPECT_EQ(p->WaitExit(30s), std::optional<int>(0));
}

} // namespace
} // namespace ondara
