/*
 * Compares IsElevated's verdict on the process's own rights with one worked out separately from
 * the effective uid and /proc.
 */
#include "platform/elevation.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace ondara::platform {
namespace {

// The effective capability set as the kernel shows it, read independently of the code under test.
bool HasNetRawFromProc() {
    std::istringstream status(test::ReadFile("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        // The value is hexadecimal and stoull skips the tab before it; bit 13 is CAP_NET_RAW, so
        // 0000000000002000 gives true.
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << 13)) != 0;
    }
    return false;
}

std::int32_t FlagOf(const NetworkRights& rights, std::int32_t expectedResult) {
    // Neither 0 nor 1, so a flag left unwritten fails the caller's comparison.
    std::int32_t flag = -7;
    EXPECT_EQ(IsElevated(rights, &flag), expectedResult);
    EXPECT_EQ(IsElevated(rights, nullptr), expectedResult);
    return flag;
}

TEST(ElevationTest, TheProcessOwnRightsAreRootOrTheRawSocketRight) {
    const bool expected = geteuid() == 0 || HasNetRawFromProc();
    // Result 0 goes with flag 1, and result 1 with flag 0.
    EXPECT_EQ(FlagOf(OwnNetworkRights(), expected ? 0 : 1), expected ? 1 : 0);
}

} // namespace
} // namespace ondara::platform
