// A program started elevated for a user serves files as that user reads them: the user's are
// served, one the user may not read is refused, as the user's own run would.

#include "tests/app_e2e/main_program_process.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kUser = 65533;
constexpr uid_t kThirdUser = 65534;

// The file's content as served, or nullopt when the server answered that it cannot open it.
std::optional<std::string> Served(int port, const std::string& path) {
    test::RawClient client(port);
    if (!client.Connected() || !client.Send(test::Request(path))) {
        return std::string("(no exchange)");
    }
    std::string answer;
    if (!client.ReadExact(&answer, 8)) {
        return std::string("(no answer)");
    }
    if (answer == std::string("\x02\xFF\0\0\0\0\0\0", 8)) {
        return std::nullopt;
    }
    const std::uint32_t size = static_cast<std::uint8_t>(answer[4]) | static_cast<std::uint8_t>(answer[5]) << 8 |
                               static_cast<std::uint8_t>(answer[6]) << 16 |
                               static_cast<std::uint32_t>(static_cast<std::uint8_t>(answer[7])) << 24;
    std::string data;
    if (answer != test::Answer(2, 0, size) || !client.ReadExact(&data, size)) {
        return "(bad answer)";
    }
    const char ack = 3;
    client.Send(&ack, 1);
    return data;
}

void Own(const std::string& path, uid_t user, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

TEST(ElevatedServing, ServesWhatItsUserMayReadAndNothingElse) {
    if (::geteuid() != 0 || test::RunAsUser(kUser, [] { return 0; }) != std::optional<int>(0)) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    const test::FreePortsContext context = test::WriteFreePortsContext();
    ASSERT_FALSE(context.path.empty());
    const test::ElevatedStartFor elevated(kUser, test::FreePort());
    // Below the program's own product folder, which it serves.
    const std::string files = elevated.MakeFolder("Public/Corvane/Ondara V2/Ondara V2 Files");
    test::WriteFile(files + "/theirs.txt", "the user's own");
    Own(files + "/theirs.txt", kUser, 0600);
    test::WriteFile(files + "/roots.txt", "root's");
    Own(files + "/roots.txt", 0, 0600);
    ASSERT_EQ(::mkdir((files + "/private").c_str(), 0700), 0);
    test::WriteFile(files + "/private/secret.txt", "a third user's");
    Own(files + "/private/secret.txt", kThirdUser, 0600);
    Own(files + "/private", kThirdUser, 0700);

    test::MainProgramProcess p({"-CONTEXT:" + context.path});
    ASSERT_TRUE(test::Eventually([&] { return test::WaitListening(context.fileTransferPort, false) || !p.Running(); },
                                 30s));
    ASSERT_TRUE(p.Running());

    EXPECT_EQ(Served(context.fileTransferPort, files + "/theirs.txt"), std::optional<std::string>("the user's own"));
    EXPECT_EQ(Served(context.fileTransferPort, files + "/roots.txt"), std::nullopt);
    EXPECT_EQ(Served(context.fileTransferPort, files + "/private/secret.txt"), std::nullopt);
    // Every thread, the serving one included, reaches files as the user.
    for (const test::ThreadIdentity& thread : test::ThreadIdentities(p.Pid())) {
        EXPECT_EQ(thread.uid[3], kUser) << thread.tid;
    }

    ASSERT_EQ(::kill(p.Pid(), SIGTERM), 0);
    EXPECT_EQ(p.WaitExit(30s), std::optional<int>(0));
}

} // namespace
} // namespace ondara
