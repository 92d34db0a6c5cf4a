// The ICMP rows of a program whose raw sockets come from its rights helper still get every echo
// reply, in IPv4 and in IPv6: the receive filter the helper locks on those sockets keeps none of
// them from the rows.

#include "common/text_field.h"
#include "main_program/core/context_file.h"
#include "tests/app_e2e/main_program_process.h"
#include "tests/support/export_rows.h"
#include "tests/support/quiet_context.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"
#include "tests/support/user_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kOtherUser = 65534;

std::string ReadIfExists(const std::string& path) {
    return std::filesystem::exists(path) ? test::ReadFile(path) : std::string();
}

// The fields after the time of connection `cnx`'s END row; empty while it has none.
std::vector<std::string> EndRowFields(const std::string& fileText, int cnx) {
    for (const test::ExportRow& row : test::ExportRows(fileText)) {
        if (row.cnx != cnx || row.event != "END") {
            continue;
        }
        std::istringstream line(row.text);
        std::vector<std::string> fields;
        for (std::string field; std::getline(line, field, '\t');) {
            fields.push_back(field);
        }
        // The head, the date and the time come first.
        return fields.size() > 3 ? std::vector<std::string>(fields.begin() + 3, fields.end())
                                 : std::vector<std::string>{};
    }
    return {};
}

// The user's run of a copy with file capabilities: its rows' raw sockets are its helper's. In a
// network of its own the system gives nobody a ping socket (its ping_group_range is empty), so a
// row has no other socket to fall back on. The rows ping the addresses of a card of that network.
TEST(HelperIcmpRowsE2e, EveryEchoReplyIsCountedInIpv4AndIpv6) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "file capabilities and another local user need root";
    }
    if (const std::string why = test::EnterPrivateNetwork(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // One address of each family, at once usable (no duplicate address detection).
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"link", "add", "card0", "type", "veth", "peer", "name", "card1"},
             {"link", "set", "dev", "card0", "addrgenmode", "none"},
             {"link", "set", "dev", "card1", "addrgenmode", "none"},
             {"addr", "add", "10.97.0.1/24", "dev", "card0"},
             {"-6", "addr", "add", "fd97::1/64", "dev", "card0", "nodad"},
             {"link", "set", "card0", "up"},
             {"link", "set", "card1", "up"}}) {
        if (!test::RunIp(args)) {
            GTEST_SKIP() << "cannot make a card in the test's network (ip, from iproute2)";
        }
    }
    test::ProgramsForUsers programs;
    const std::string granted = programs.Copy(ONDARA_MAIN_PROGRAM_PATH, "granted", true);
    if (granted.empty() || !programs.CheckRunnableBy(kOtherUser, granted).empty()) {
        GTEST_SKIP() << programs.Why();
    }
    const int rpcPort = test::FreePort();
    ASSERT_GT(rpcPort, 0);
    // The user's home with the test's settings; PKEXEC_UID counts only for a process whose real
    // uid is root.
    const test::ElevatedStartFor places(kOtherUser, rpcPort, 0);
    const std::string folder = places.MakeFolder("icmp");
    const std::string exportFile = folder + "/sender.txt";

    constexpr int kRequests = 100;
    auto image = test::QuietContext();
    struct Row {
        const char* address;
        std::int32_t ipVersion;
    };
    const Row rows[] = {{"10.97.0.1", kIpVersion4}, {"fd97::1", kIpVersion6}};
    for (int n = 0; n < 2; ++n) {
        CnxParameters& tx = image->SenderCnx[n];
        CopyText(tx.address, rows[n].address);
        // An IPv6 row sends only from an interface it names.
        CopyText(tx.interfaceText, "card0 (IPv4 Address: 10.97.0.1 - IPv6 Address: fd97::1)");
        tx.ipVersion = rows[n].ipVersion;
        tx.protocol = kProtocolIcmp;
        // Each request waits up to two seconds for its reply, so a loaded machine still answers in
        // time; 50 requests a second (the default unitary mode paces them) make a run of two
        // seconds, long enough for the export to see it start and end.
        test::PacketsGenerator(tx, 56, 2000);
        tx.generator.packetCount = kRequests;
        tx.generator.usePacketRate = 1;
        tx.generator.packetRate = 50;
    }
    ExportParameters& e = image->SenderExportParameters;
    test::ExportAll(e, 0, exportFile);
    for (auto& statistic : e.statistics) {
        statistic = 0;
    }
    e.statistics[3] = 1; // Tx Packets
    e.statistics[7] = 1; // Rx Packets
    const std::string context = folder + "/icmp.ctx";
    ASSERT_TRUE(SaveContextFile(context, *image));
    ASSERT_EQ(::chmod(context.c_str(), 0644), 0);

    test::MainProgramProcess p({"-CONTEXT:" + context, "-S01", "-S02"}, granted, kOtherUser);
    ASSERT_GT(p.Pid(), 0);
    ASSERT_TRUE(test::Eventually(
        [&] {
            const std::string text = ReadIfExists(exportFile);
            return !EndRowFields(text, 1).empty() && !EndRowFields(text, 2).empty();
        },
        60s))
        << ReadIfExists(exportFile);
    const std::string text = ReadIfExists(exportFile);
    const std::vector<std::string> every{std::to_string(kRequests), std::to_string(kRequests)};
    EXPECT_EQ(EndRowFields(text, 1), every) << "IPv4, requests and replies\n" << text;
    EXPECT_EQ(EndRowFields(text, 2), every) << "IPv6, requests and replies\n" << text;
    ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
    EXPECT_EQ(p.WaitExit(20s), std::optional<int>(0));
}

} // namespace
} // namespace ondara
