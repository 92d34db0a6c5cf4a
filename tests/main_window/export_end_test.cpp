// The end of the program on a termination signal with the export's disk full: the END rows that
// cannot be written are said in the trace, never in a box nobody is there to close.

#include "main_program/main_window/ondara_dlg.h"
#include "tests/main_window/program_fixture.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_net.h"

#include <QApplication>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ondara::mwtest {
namespace {

class ExportAtTheEnd : public ProgramTest {};

TEST_F(ExportAtTheEnd, ATerminationSignalWithTheDiskFullTracesTheLostEndRowsWithoutABox) {
    // Made before the program: its threads see the small file system too.
    test::SmallFileSystem small(dir.file("small"), 16 * test::SmallFileSystem::PageSize());
    if (!small.Refusal().empty()) {
        GTEST_SKIP() << small.Refusal();
    }
    const int port = test::FreePort();
    auto image = QuietContext();
    UdpReceiverRow(*image, 0, port);
    UdpSenderRow(*image, 0, port, 100, 20);
    const std::string exportFile = small.File("sender.txt");
    ExportSenderRows(*image, exportFile);
    // No periodic row before the end: the END row is the session's first write to fail.
    image->refreshPeriod = 60;
    Start({"-CONTEXT:" + SaveContext(*image), "-R", "-S01"});
    ASSERT_TRUE(Eventually([&] {
        return test::ReadFile(exportFile).find("Connection #01 (UDP) START") != std::string::npos;
    })) << test::ReadFile(exportFile);

    // The disk fills to its last byte.
    ASSERT_TRUE(small.Fill());
    {
        const int fd = ::open(exportFile.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        while (::write(fd, "\n", 1) == 1) {
        }
        ::close(fd);
    }
    const std::string before = test::ReadFile(exportFile);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(Eventually([this] { return !Window().isVisible(); }));
    program->ShutDown();
    // A box posted meanwhile would be shown now.
    QApplication::processEvents();
    EXPECT_EQ(prompt.Count(), 0u) << (prompt.Count() > 0 ? prompt.Texts().front() : std::string());
    EXPECT_EQ(test::ReadFile(exportFile), before);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Ondr:Ondara V2 can't write the export statistics file '" + exportFile +
                         "' (No space left on device)."),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Ondr:The export stats file " + exportFile + " is closed, 1 rows were lost"),
              std::string::npos)
        << trace;
    small.Free();
}

} // namespace
} // namespace ondara::mwtest
