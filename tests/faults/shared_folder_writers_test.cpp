// Exports, received data and the trace are written in place: in a shared folder (sticky and
// writable by all, as /tmp is, or by its group) they refuse another user's file and a file with a
// second name, whatever the machine's fs.protected_regular and fs.protected_hardlinks say, and
// leave it as it was. The user's own
// file there is written as before. A context loaded or saved refuses a link another user left
// there, as the kernel's protected-symlinks rule would.

#include "common/trace.h"
#include "main_program/core/context_file.h"
#include "main_program/statistics/export_writer.h"
#include "tests/engine_receiver/receiver_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ondara {
namespace {

constexpr uid_t kOtherUser = 65534;

class SharedFolderWriters : public test::ReceiverTest {
protected:
    void SetUp() override {
        test::ReceiverTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "another user's file can only be made as root";
        }
    }

    // Received data: the row's destination file is opened when the receive run starts. True when
    // it was, false when the row reported it cannot create it.
    bool ReceiveInto(const std::string& file) {
        const std::size_t before = observer.Messages().size();
        ClearAllCnxStatus(traffic);
        SetRow(0, kProtocolUdp, test::FreePort(), kReceiverAbsorberFile, "ANY_ADDRESS", file);
        EXPECT_TRUE(Start());
        const bool opened = Status(0).started == 1;
        Stop();
        receiver.JoinThreads();
        const std::vector<std::string> messages = observer.Messages();
        const bool reported =
            messages.size() == before + 1 &&
            messages.back().find("Can't create destination file '" + file + "'") != std::string::npos;
        EXPECT_NE(opened, reported);
        return opened;
    }
};

TEST_F(SharedFolderWriters, AnotherUsersFileOrASecondNameIsNotWrittenInPlace) {
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write; // true: written
        std::string after;                             // a written file's content
        bool prefix;                                   // `after` is only its start
    };
    const Writer writers[] = {
        {"export",
         [](const std::string& file) {
             int error = 0;
             const platform::UniqueFd fd = OpenExportFileDescriptor(file, &error);
             EXPECT_EQ(error, fd.Valid() ? 0 : EACCES);
             return fd.Valid() && ::write(fd.Get(), " row", 4) == 4;
         },
         "old row", false},
        {"received data", [this](const std::string& file) { return ReceiveInto(file); }, "", false},
        {"trace",
         [](const std::string& file) {
             const bool opened = OpenTraceFile(file);
             CloseTraceFile();
             return opened;
         },
         "old--- Starting session", true},
    };
    struct Kind {
        const char* name;
        bool theirs;
        bool secondName;
    };
    const Kind kinds[] = {
        {"another user's file", true, false},
        {"our file with a second name", false, true},
        {"our own file", false, false},
    };
    const std::pair<mode_t, const char*> folders[] = {
        {01777, "a sticky folder all may write"},
        {01770, "a sticky folder its group may write"},
    };
    for (const Writer& writer : writers) {
        for (const Kind& kind : kinds) {
            for (const auto& [folderMode, folderName] : folders) {
                SCOPED_TRACE(std::string(writer.name) + " into " + kind.name + " in " + folderName);
                const test::TempDir dir;
                const std::string shared = dir.file("shared");
                ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
                ASSERT_EQ(::chmod(shared.c_str(), folderMode), 0);
                const std::string file = shared + "/file";
                const std::string mine = dir.file("mine.txt");
                test::WriteFile(mine, "old");
                if (kind.secondName) {
                    ASSERT_EQ(::link(mine.c_str(), file.c_str()), 0);
                } else {
                    test::WriteFile(file, "old");
                    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
                }
                if (kind.theirs) {
                    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
                }

                const bool written = writer.write(file);

                const bool refused = kind.theirs || kind.secondName;
                EXPECT_EQ(written, !refused);
                if (refused) {
                    EXPECT_EQ(test::ReadFile(file), "old");
                } else {
                    const std::string content = test::ReadFile(file);
                    EXPECT_EQ(writer.prefix ? content.substr(0, writer.after.size()) : content, writer.after);
                }
                EXPECT_EQ(test::ReadFile(mine), "old");
                EXPECT_EQ(test::FolderNames(shared), std::vector<std::string>{"file"});
            }
        }
    }
}

// A context loaded or saved (File Open and Save, the recent list, the command line's and the
// remote load's paths).
TEST(SharedFolderEntryPoints, AContextRefusesAnotherUsersLink) {
    const std::pair<const char*, test::PathUse> entryPoints[] = {
        {"load",
         [](const std::string& path) {
             auto image = std::make_unique<ContextImage>();
             return LoadContext(path, *image, 0).systemError;
         }},
        {"save",
         [](const std::string& path) {
             const auto image = std::make_unique<ContextImage>();
             return SaveContextFile(path, *image) ? 0 : test::kFailedWithoutErrno;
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
