/*
 * Checks the list of recently used context files: its order, its limit, the form of its paths and
 * its survival in the settings store. The fixture points XDG_CONFIG_HOME at a temporary directory,
 * which keeps the tests away from the user's own settings.
 */
#include "main_program/core/recent_contexts.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondara {
namespace {

using Paths = std::vector<std::string>;

class RecentContextsTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::SettingsStore> Store() {
        return platform::SettingsStore::ForProfile("Corvane", "OndaraV2Darivovi");
    }
    std::string P(const std::string& name) const { return m_dir.file(name); }

    test::TempDir m_dir;
    test::TempDir m_config;
    // Must stay below m_config: members are built in declaration order, and this one needs its
    // path.
    test::ScopedEnv m_env{"XDG_CONFIG_HOME", m_config.path()};
};

TEST_F(RecentContextsTest, NewestFirstWithoutRepeatsAndAtMostFour) {
    const auto store = Store();
    RecentContexts list(*store);
    EXPECT_TRUE(list.entries().empty());
    for (const char* name : {"a.ctx", "b.ctx", "c.ctx", "b.ctx", "d.ctx", "e.ctx"}) {
        list.Add(P(name));
    }
    // b.ctx was added twice and ranks by its second use; a.ctx, the oldest of five names, drops
    // off.
    EXPECT_EQ(list.entries(), (Paths{P("e.ctx"), P("d.ctx"), P("b.ctx"), P("c.ctx")}));
    list.Add("");
    EXPECT_EQ(list.entries().size(), 4u);
}

TEST_F(RecentContextsTest, PathsAreKeptAbsoluteAndPersist) {
    {
        const auto store = Store();
        RecentContexts list(*store);
        list.Add(P("one.ctx"));
        // No sub directory is created here, so the .. has to be resolved without it.
        list.Add(m_dir.path() + "/sub/../two.ctx");
    }
    const auto store = Store();
    RecentContexts again(*store);
    EXPECT_EQ(again.entries(), (Paths{P("two.ctx"), P("one.ctx")}));
    EXPECT_EQ(store->ReadString("Recent File List", "File1"), P("two.ctx"));
    EXPECT_FALSE(store->ReadString("Recent File List", "File3"));
}

TEST_F(RecentContextsTest, RelativePathBecomesAbsolute) {
    const auto store = Store();
    RecentContexts list(*store);
    list.Add("relative.ctx");
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].front(), '/');
    EXPECT_NE(list.entries()[0].find("/relative.ctx"), std::string::npos);
}

} // namespace
} // namespace ondara
