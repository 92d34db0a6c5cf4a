/*
 * Checks how ServedUsersOf turns the real and effective user ids and two optional texts, from
 * pkexec and sudo, into the program's own user and possibly an invoking one. Each row then runs
 * through the same checks of both ids, Serves and Principal.
 */
#include "platform/served_users.h"

#include <gtest/gtest.h>

namespace ondara::platform {
namespace {

TEST(ServedUsers, OwnUserAndTheUserAnElevatedStartWasMadeFor) {
    struct Case {
        const char* what;
        uid_t real;
        uid_t effective;
        const char* pkexec;
        const char* sudo;
        uid_t own;
        std::optional<uid_t> invoking;
    };
    // The texts count only in rows where both ids are 0: with real 1000 and effective 0, the
    // pkexec text 1001 is ignored. 4294967295 equals (uid_t)-1 for a 32-bit uid_t, which names no
    // user.
    const Case cases[] = {
        {"a user's own start", 1000, 1000, nullptr, nullptr, 1000, std::nullopt},
        {"a user's variables count for nothing", 1000, 1000, "1001", "1002", 1000, std::nullopt},
        {"a set-uid start trusts no variable", 1000, 0, "1001", nullptr, 1000, std::nullopt},
        {"root started directly", 0, 0, nullptr, nullptr, 0, std::nullopt},
        {"through pkexec", 0, 0, "1000", nullptr, 0, 1000},
        {"through sudo", 0, 0, nullptr, "1001", 0, 1001},
        {"pkexec goes first", 0, 0, "1000", "1001", 0, 1000},
        {"a bad pkexec value leaves sudo", 0, 0, "10x", "1001", 0, 1001},
        {"empty", 0, 0, "", "", 0, std::nullopt},
        {"signed", 0, 0, "+1000", "-1", 0, std::nullopt},
        {"no user", 0, 0, "4294967295", nullptr, 0, std::nullopt},
        {"too large", 0, 0, "99999999999999999999", nullptr, 0, std::nullopt},
        {"spaces", 0, 0, " 1000", "1000 ", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const ServedUsers users = ServedUsersOf(c.real, c.effective, c.pkexec, c.sudo);
        EXPECT_EQ(users.own, c.own) << c.what;
        EXPECT_EQ(users.invoking, c.invoking) << c.what;
        EXPECT_TRUE(users.Serves(c.own)) << c.what;
        EXPECT_EQ(users.Serves(1000), c.own == 1000 || c.invoking == 1000u) << c.what;
        EXPECT_FALSE(users.Serves(4242)) << c.what;
        // An invoking user takes precedence over own: 0 with pkexec 1000 gives 1000.
        EXPECT_EQ(users.Principal(), c.invoking.value_or(c.own)) << c.what;
    }
}

} // namespace
} // namespace ondara::platform
