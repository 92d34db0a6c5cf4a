/*
 * Checks that the path a running program gives for itself is absolute, has the test binary's name
 * and leads to the file behind /proc/self/exe.
 */
#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ondara::platform {
namespace {

TEST(ProgramPathTest, IsTheRunningTestExecutable) {
    const std::filesystem::path path = RunningProgramPath();
    ASSERT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(path.filename(), "tests_platform");
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

} // namespace
} // namespace ondara::platform
