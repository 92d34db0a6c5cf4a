// Every file a user names to Automation, loaded or saved, refuses a link another user left in a
// shared folder (as /tmp is), as the kernel's protected-symlinks rule would, whatever the
// machine's setting: the file the link aims at is neither read, written nor created.

#include "automation/engine/export_text.h"
#include "automation/engine/results_file.h"
#include "automation/engine/scenario_file.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ondara {
namespace {

TEST(SharedFolderFiles, EveryFileAUserNamesRefusesAnotherUsersLink) {
    const std::pair<const char*, test::PathUse> entryPoints[] = {
        {"scenario load",
         [](const std::string& path) {
             ScenarioContent content;
             ScenarioFileError error;
             return ReadScenarioFile(path, content, error) ? 0 : error.code;
         }},
        {"scenario save",
         [](const std::string& path) {
             ScenarioFileError error;
             return WriteScenarioFile(path, AutoSaveSettings{}, {}, {}, error) ? 0 : error.code;
         }},
        {"results save",
         [](const std::string& path) {
             int error = 0;
             return WriteResultsFile(path, {}, {}, ResultsSelection::kBoth, false, &error) ? 0 : error;
         }},
        {"part export",
         [](const std::string& path) {
             int error = 0;
             return ExportPartAsText(path, "a.scn", true, {}, LineTextSettings{}, &error) ? 0 : error;
         }},
    };
    for (const auto& [name, use] : entryPoints) {
        SCOPED_TRACE(name);
        if (!test::ExpectAnotherUsersLinkRefused(use)) {
            GTEST_SKIP() << "another user's link needs root and a second uid";
        }
    }
}

} // namespace
} // namespace ondara
