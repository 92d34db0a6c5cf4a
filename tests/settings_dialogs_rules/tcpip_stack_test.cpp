/*
 * Checks the TCP/IP stack dialog's rules together with the sysctl drop-in file they are stored in.
 * TcpipStackState reads the store in Open, and Ok compares the fields with what was read, refuses
 * sizes out of range, writes the values and asks for a reboot. Most tests use a file in a
 * temporary directory and replace the root check with a fixed answer, so they need no privileges;
 * one test switches users for real. Results are judged by the file's lines and the recorded
 * messages.
 */
#include "main_program/main_window/tcpip_stack_rules.h"
#include "main_program/resources/strings.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {
namespace {

// Class given to TcpipStackState; it decides how SACK starts when the file holds no value: on for
// 7, off for 4.
constexpr int kClassWindows7 = 7;
constexpr int kClassWindowsXp = 4;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The sysctl lines of the drop-in file, without its comments.
std::vector<std::string> SysctlLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string line;
    // A line is kept only when its newline is reached, so text after the last newline is not
    // returned.
    for (char c : test::ReadFile(path)) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
        line.clear();
    }
    return lines;
}

class StackParameters : public ::testing::Test {
protected:
    std::string File() const { return dir.file("60-ondara-v2-tcpip.conf"); }
    // The root answer is captured by value, so the store can keep the function after this call
    // returns.
    SysctlDropInStore Store(bool root = true) const {
        return SysctlDropInStore(File(), [root] { return root; });
    }

    test::TempDir dir;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(StackParameters, WindowSizesAboveSixtyFourKibTurnWindowScalingOn) {
    SysctlDropInStore store = Store();
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    // 0 stands for no stored size, as the file does not exist yet.
    EXPECT_EQ(state.WindowSize(), 0u);
    EXPECT_TRUE(state.Sack());

    EXPECT_TRUE(state.Ok("65536", true, true).close);
    // The size goes into both the default and the maximum column of tcp_rmem, after a minimum of
    // 4096. The window field of a TCP header has 16 bits, so 65535 is the largest window without
    // scaling and 65536 needs it.
    EXPECT_EQ(SysctlLines(File()),
              (std::vector<std::string>{"net.ipv4.tcp_rmem = 4096 65536 65536",
                                        "net.ipv4.tcp_window_scaling = 1", "net.ipv4.tcp_sack = 1"}));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(kStringRebootToApply)});
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Information);

    // A new opening reads what was written; one byte less turns scaling off again.
    prompt.Clear();
    TcpipStackState again(store, kClassWindows7);
    again.Open();
    EXPECT_EQ(again.WindowSize(), 65536u);
    EXPECT_TRUE(again.Sack());
    EXPECT_TRUE(again.Ok("65535", true, false).close);
    EXPECT_EQ(SysctlLines(File()),
              (std::vector<std::string>{"net.ipv4.tcp_rmem = 4096 65535 65535",
                                        "net.ipv4.tcp_window_scaling = 0", "net.ipv4.tcp_sack = 0"}));
    EXPECT_EQ(prompt.Requests().size(), 1u);
}

TEST_F(StackParameters, UncheckingTheWindowSizeDeletesItAndKeepsOtherLines) {
    // The leading minus and the slashes are another spelling of the same sysctl key, and the store
    // has to recognise it both when reading and when deleting.
    test::WriteFile(File(), "# kept\nnet.core.somaxconn = 4096\n-net/ipv4/tcp_rmem = 1024 2048 2048\n"
                            "net.ipv4.tcp_sack=0\n");
    SysctlDropInStore store = Store();
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    EXPECT_EQ(state.WindowSize(), 2048u);
    EXPECT_FALSE(state.Sack());

    // Unchecking empties and locks the field but leaves OK enabled, because no size is needed any
    // more.
    const WindowSizeCheckView unchecked = state.SetWindowSizeCheck(false);
    EXPECT_FALSE(unchecked.fieldEnabled);
    EXPECT_EQ(unchecked.fieldText, "");
    EXPECT_TRUE(unchecked.okEnabled);

    EXPECT_TRUE(state.Ok("", false, false).close);
    // The tcp_rmem line is gone, the SACK line keeps its place but is rewritten with spaces round
    // the equals sign, and the missing scaling key is appended. The comment and the foreign key
    // survive.
    EXPECT_EQ(test::ReadFile(File()), "# kept\nnet.core.somaxconn = 4096\nnet.ipv4.tcp_sack = 0\n"
                                      "net.ipv4.tcp_window_scaling = 0\n");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(kStringRebootToApply)});
}

TEST_F(StackParameters, ConfirmingWithoutChangesWritesNothing) {
    SysctlDropInStore store = Store();
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    // These are the values Open found, so Ok neither creates the file nor asks for a reboot.
    EXPECT_TRUE(state.Ok("", false, true).close);
    EXPECT_FALSE(Exists(File()));
    EXPECT_TRUE(prompt.Requests().empty());

    test::WriteFile(File(), "net.ipv4.tcp_rmem = 4096 100000 100000\n");
    TcpipStackState stored(store, kClassWindows7);
    stored.Open();
    EXPECT_TRUE(stored.Ok("100000", true, true).close);
    // Nothing changed, so not even the absent scaling and SACK lines are added.
    EXPECT_EQ(test::ReadFile(File()), "net.ipv4.tcp_rmem = 4096 100000 100000\n");
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(StackParameters, WithoutRootNothingIsWrittenAndTheDialogSaysSo) {
    SysctlDropInStore store = Store(false);
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    // The dialog closes even though nothing could be written; the error is only reported. Opening
    // for writing fails before the first value, hence one message and not one per value.
    EXPECT_TRUE(state.Ok("70000", true, true).close);
    EXPECT_FALSE(Exists(File()));
    ASSERT_EQ(prompt.Requests().size(), 1u); // no reboot message after a failure
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Error);
    EXPECT_NE(prompt.Requests()[0].text.find("Permission denied"), std::string::npos);
    EXPECT_NE(prompt.Requests()[0].text.find("root"), std::string::npos);
}

// Root's own run writes the system's file; a program started elevated for a user is that user and
// is refused as the user's own run is, with the same words, and the file stays as it was.
TEST_F(StackParameters, OnlyRootsOwnRunWritesTheSystemFile) {
    constexpr uid_t kUser = 65534;
    // Being root is not enough: the second user must exist and a trial run under it must succeed,
    // otherwise the test is skipped.
    if (::geteuid() != 0 || ::getpwuid(kUser) == nullptr ||
        test::RunAsUser(kUser, [] { return 0; }) != std::optional<int>(0)) {
        GTEST_SKIP() << "needs root and a second user (" << kUser << ")";
    }
    // Lets the other user reach the directory, so a refusal below comes from the root rule and not
    // from a closed path.
    ASSERT_EQ(::chmod(test::ProcessTempDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    test::WriteFile(File(), "# the system's\nnet.ipv4.tcp_sack = 0\n");
    // 0 when written, as the program writes it; 1 when refused with the dialog's words.
    const auto write = [this](std::uint32_t size) {
        // Built without a replaced root check, so the store's own rule is under test.
        SysctlDropInStore store(File());
        const StackStoreStatus opened = store.OpenForWriting();
        if (!opened.Ok()) {
            // 2 and 3 mark other failures, so a refusal for a different reason does not pass as
            // the expected 1.
            return opened.error == EACCES && opened.text.find("only root") != std::string::npos ? 1 : 2;
        }
        return store.SetValue(kTcpWindowSizeName, size).Ok() ? 0 : 3;
    };
    EXPECT_EQ(write(80000), 0);
    const std::vector<std::string> written = {"net.ipv4.tcp_sack = 0",
                                              "net.ipv4.tcp_rmem = 4096 80000 80000"};
    EXPECT_EQ(SysctlLines(File()), written);

    const test::ScopedEnv sudo("SUDO_UID", std::nullopt);
    // Both runs must give 1, the refusal with EACCES and the words "only root", and the line with
    // 80000 must survive both.
    EXPECT_EQ(test::RunElevatedFor(kUser, [&] { return write(90000); }), std::optional<int>(1));
    EXPECT_EQ(test::RunAsUser(kUser, [&] { return write(90000); }), std::optional<int>(1));
    EXPECT_EQ(SysctlLines(File()), written);
}

TEST_F(StackParameters, AMissingFolderIsNotCreatedAndEachWriteReportsItsFailure) {
    // The root check passes here, so the failure appears only at each single write, which explains
    // three messages where a missing privilege gives one.
    SysctlDropInStore store(dir.file("missing/60-ondara-v2-tcpip.conf"), [] { return true; });
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    EXPECT_TRUE(state.Ok("70000", true, false).close);
    EXPECT_FALSE(Exists(dir.file("missing")));
    ASSERT_EQ(prompt.Requests().size(), 3u); // window size, scaling, SACK; no reboot message
    for (const PromptRequest& r : prompt.Requests()) {
        EXPECT_NE(r.text.find("No such file or directory"), std::string::npos) << r.text;
    }
}

TEST_F(StackParameters, OkRefusesSizesOutsideTheRange) {
    SysctlDropInStore store = Store();
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    const std::string message = "TCP Window Size should be included between 1,024 and 1,073,741,823 bytes.";
    // 1023 and 1073741824 lie one step outside the two bounds, and the last text does not fit in
    // 32 bits and must not wrap into the range.
    for (const char* text : {"1023", "1073741824", "99999999999"}) {
        prompt.Clear();
        const StackOkOutcome outcome = state.Ok(text, true, true);
        EXPECT_FALSE(outcome.close) << text;
        EXPECT_TRUE(outcome.selectField) << text;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{message}) << text;
    }
    prompt.Clear();
    EXPECT_TRUE(state.Ok("", true, true).selectField); // checked, but no size
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{message});
    EXPECT_FALSE(Exists(File()));
    // The upper bound itself, 2^30 - 1, is accepted and written unchanged.
    EXPECT_TRUE(state.Ok("1073741823", true, true).close);
    EXPECT_EQ(SysctlLines(File())[0], "net.ipv4.tcp_rmem = 4096 1073741823 1073741823");
}

TEST_F(StackParameters, CheckingWithoutAKnownSizeDisablesOk) {
    SysctlDropInStore store = Store();
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    // The store holds no size to put back, so the field opens empty and OK waits for one to be
    // typed.
    const WindowSizeCheckView checked = state.SetWindowSizeCheck(true);
    EXPECT_TRUE(checked.fieldEnabled);
    EXPECT_EQ(checked.fieldText, "");
    EXPECT_FALSE(checked.okEnabled);
    EXPECT_EQ(TcpipStackState::FieldMinimum(true), 1024.0f);
    EXPECT_EQ(TcpipStackState::FieldMinimum(false), -1.0f);
}

TEST_F(StackParameters, SackStartsOffOnlyOnWindowsXp) {
    SysctlDropInStore store = Store();
    TcpipStackState xp(store, kClassWindowsXp);
    xp.Open();
    EXPECT_FALSE(xp.Sack());
    TcpipStackState later(store, kClassWindows7);
    later.Open();
    EXPECT_TRUE(later.Sack());
}

TEST_F(StackParameters, AnUnreadableStoreReadsNothing) {
    // Opening a FIFO for reading normally waits for a writer, so a store that ignored the file
    // type would hang here.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    SysctlDropInStore store = Store();
    EXPECT_FALSE(store.ReadValues()); // a FIFO is not read, and does not block
    TcpipStackState state(store, kClassWindows7);
    state.Open();
    // A failed read is treated like a file without a size, so the dialog still opens.
    EXPECT_EQ(state.WindowSize(), 0u);
}

} // namespace
} // namespace ondara
