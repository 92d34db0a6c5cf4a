/*
 * Drives the download thread from start to end against a real serving instance, against scripted
 * peers that misbehave, and against addresses where nobody listens. The fixture owns the folders,
 * the recorders for prompts and view calls, the server and the downloader; a test sets the
 * destination, builds parameters and runs one download. The results are then read from the prompt
 * texts, the view's calls and the destination folder. Throughout, a failed download must leave an
 * earlier destination as it was and no partial file beside it, except where the folder's flush
 * fails after the new file is already in place.
 */
#include "main_program/remote/file_download_thread.h"
#include "main_program/remote/file_receiving_thread.h"
#include "main_program/remote/file_transfer_messages.h"
#include "main_program/remote/file_transfer_texts.h"
#include "main_program/resources/strings.h"
#include "platform/user_file.h"
#include "tests/file_transfer/file_transfer_test_support.h"
#include "tests/support/failing_folder_sync.h"
#include "tests/support/fake_automation_services.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ondara {
namespace {

// Members are destroyed in reverse order, so the downloader and the server go before the view, the
// recorders, the context state and the folders they work with. A new member that either thread
// uses belongs above them.
class Download : public ::testing::Test {
protected:
    // The destination is read at the time of the call, so a test that wants another one must
    // change the member first. An IP version of 0 goes with IPv4 hosts and names, 1 with "::1".
    FileDownloadParameters Parameters(int port, const std::string& remote,
                                      const std::string& host = "127.0.0.1", std::int32_t ipVersion = 0) {
        FileDownloadParameters p;
        p.localFile = destination;
        p.remoteFile = remote;
        p.port = port;
        p.host = host;
        p.ipVersion = ipVersion;
        return p;
    }
    // Runs one download to its end (bounded).
    void Run(const FileDownloadParameters& p, FileTransferTimings timings = test::FastTimings()) {
        FileDownloadOptions options;
        options.timings = timings;
        downloader = std::make_unique<FileDownloadThread>(options);
        ASSERT_TRUE(downloader->Start(p, &view));
        // "ended" is not the last thing the thread does: after a success the view still gets
        // "downloaded". Join is therefore needed before a test reads prompts, view calls or the
        // result.
        ASSERT_TRUE(test::Eventually([&] { return view.Has("ended"); }));
        downloader->Join();
    }
    void StartServer() {
        const int port = test::FreePort();
        // The image is a reference into the context state, so this assignment changes the live
        // context that the server is constructed with. It has to come before the server starts, as
        // the port is taken from there.
        image = test::ServingImage(port);
        FileReceivingOptions options = test::ServingOptions();
        server = std::make_unique<FileReceivingThread>(state, settings, window, test::OwnRights(), options);
        server->SetProgress(&progress);
        server->Start();
        // Without this wait a download could reach the port before the server listens and fail as
        // refused.
        ASSERT_TRUE(test::WaitListening(port, false));
    }
    // Only the destination (when kept) is left in the destination's folder: no partial file.
    void ExpectOnlyDestination(bool present) {
        // The source file lies in a separate temporary folder, so it does not appear in this
        // listing.
        const std::vector<std::string> entries = test::FolderEntries(local.path());
        EXPECT_EQ(entries, present ? std::vector<std::string>{"dest.bin"} : std::vector<std::string>{});
    }

    test::TempDir remote;
    test::TempDir local;
    // Initialised from the folder declared above it; the order of the two must stay.
    std::string destination = local.file("dest.bin");
    test::RecordingPrompt prompt;
    test::RecordingProgress progress;
    test::RecordingView view;
    ContextState state;
    ContextImage& image = state.LiveContextImage;
    MainSettings settings;
    test::FakeMainWindow window;
    std::unique_ptr<FileReceivingThread> server;
    std::unique_ptr<FileDownloadThread> downloader;
};

class DownloadSizes : public Download, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DownloadSizes, FetchesTheFileFromAServingInstance) {
    StartServer();
    const std::string content = test::Pattern(GetParam());
    test::WriteFile(remote.file("src.bin"), content);
    // The old content is longer than the two smallest sizes, so a file that was overwritten but
    // not shortened would fail the comparison.
    test::WriteFile(destination, "older and longer content that is replaced");

    Run(Parameters(image.fileTransferPort, remote.file("src.bin")));

    EXPECT_EQ(test::ReadFile(destination), content);
    ExpectOnlyDestination(true);
    EXPECT_TRUE(downloader->DownloadSucceeded());
    EXPECT_FALSE(downloader->Running());
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text, LoadString(143));
    EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Information);
    // The last call the view received, after "ended", which makes it the final word on a
    // successful download.
    EXPECT_EQ(view.Calls().back(), "downloaded");
    // An empty file is left out of this check, since it has no bytes from which a percentage could
    // grow.
    if (GetParam() > 0) {
        EXPECT_EQ(view.LastProgress(), 100);
    }
    // The server finishes its side on its own thread, possibly after the client is done, so its
    // return to listening is polled for.
    EXPECT_TRUE(test::Eventually([&] { return server->FileReceivingState() == kServingListening; }));
}

// The sizes lie around multiples of 8192: 8193 is one byte over a single block, 3 * 8192 = 24576
// ends exactly on a block, and 20000 ends inside the third. 3 << 20 is 3 MiB, enough for many
// reads.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadSizes,
                         ::testing::Values(0u, 1u, 8193u, 3u * 8192u, 20000u, 3u << 20));

// Replaced as every save is: the file keeps its permissions but for the set-id bits, which a
// peer's content never gets, and a link keeps pointing at it.
struct ReplacedMode {
    mode_t before;
    mode_t after;
};

class DownloadOverAMode : public Download, public ::testing::WithParamInterface<ReplacedMode> {};

TEST_P(DownloadOverAMode, AReplacedDestinationKeepsItsModeAndItsLinks) {
    StartServer();
    test::WriteFile(remote.file("src"), "fresh");
    const std::string real = local.file("real.bin");
    test::WriteFile(real, "previous");
    ASSERT_EQ(chmod(real.c_str(), GetParam().before), 0);
    // The destination is a link here and the data must go through it. Renaming a new file onto the
    // link's own name would replace the link and leave real.bin with "previous".
    ASSERT_EQ(symlink(real.c_str(), destination.c_str()), 0);

    Run(Parameters(image.fileTransferPort, remote.file("src")));

    EXPECT_TRUE(downloader->DownloadSucceeded());
    EXPECT_EQ(test::ReadFile(real), "fresh");
    struct stat st {};
    // lstat looks at the link itself, and stat further down follows it to the file; both are
    // needed to tell a kept link from a replaced one.
    ASSERT_EQ(lstat(destination.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits as well as the nine permission bits, so 04755 that
    // was wrongly kept would not pass as 0755.
    EXPECT_EQ(st.st_mode & 07777, GetParam().after);
    std::vector<std::string> entries = test::FolderEntries(local.path());
    // Sorted because a folder is not read in a fixed order. Two names in all also means that no
    // temporary file stayed behind.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"dest.bin", "real.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, DownloadOverAMode,
                         ::testing::Values(ReplacedMode{0640, 0640}, ReplacedMode{04755, 0755},
                                           ReplacedMode{02755, 0755}),
                         [](const auto& info) {
                             char name[8];
                             // Test names may hold only letters, digits and underscores, so the
                             // mode is written as four octal digits: 04755 gives "Mode4755".
                             std::snprintf(name, sizeof name, "%04o",
                                           static_cast<unsigned>(info.param.before));
                             return std::string("Mode") + name;
                         });

TEST_F(Download, WorksOverIPv6) {
    if (!test::IPv6LoopbackUsable()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    StartServer();
    // StartServer waits for the IPv4 side only, so the IPv6 listener needs a wait of its own.
    ASSERT_TRUE(test::WaitListening(image.fileTransferPort, true));
    test::WriteFile(remote.file("src"), "over six");
    Run(Parameters(image.fileTransferPort, remote.file("src"), "::1", 1));
    EXPECT_EQ(test::ReadFile(destination), "over six");
}

TEST_F(Download, UnknownRemoteFileLeavesTheDestinationAlone) {
    StartServer();
    test::WriteFile(destination, "keep me");
    Run(Parameters(image.fileTransferPort, remote.file("missing")));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(141)});
    EXPECT_EQ(test::ReadFile(destination), "keep me");
    ExpectOnlyDestination(true);
    // True here, in contrast to the uncreatable destinations further down, where the same call
    // returns false.
    EXPECT_TRUE(downloader->DownloadAbort());
    EXPECT_FALSE(view.Has("downloaded"));
}

// The conduct plays the remote side on one accepted connection, and the connection ends when it
// returns. The text is the number of the message the user must then see.
struct PeerCase {
    const char* name;
    std::function<void(int fd)> conduct;
    int text;
};

class DownloadFromBadPeers : public Download, public ::testing::WithParamInterface<PeerCase> {};

// Reads in a loop because TCP may deliver the request in pieces; each wait is limited to 5
// seconds. Taking the whole request matters for the cases that close afterwards: closing a socket
// with unread data sends a reset, and the client would see a different failure from the orderly
// end meant here.
void ReadRequest(int fd) {
    char buffer[261];
    std::size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    while (got < sizeof(buffer) && poll(&p, 1, 5000) == 1) {
        const ssize_t n = recv(fd, buffer + got, sizeof(buffer) - got, 0);
        if (n <= 0) {
            return;
        }
        got += static_cast<std::size_t>(n);
    }
}

// Holds the connection until the client goes (bounded).
void HoldUntilClosed(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    // Whatever the client sends is read and dropped; an end of the connection, an error or 5
    // seconds of silence finishes the loop.
    while (poll(&p, 1, 5000) == 1 && recv(fd, &c, 1, 0) > 0) {
    }
}

void Say(int fd, const std::string& bytes) {
    // The client may already have closed, and without MSG_NOSIGNAL such a write would raise
    // SIGPIPE and end the whole test process.
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

TEST_P(DownloadFromBadPeers, FailsWithItsMessageAndKeepsNoPartialFile) {
    test::FakeServer peer(GetParam().conduct);
    test::WriteFile(destination, "previous");
    FileTransferTimings timings = test::FastTimings();
    // Well below the 5 seconds for which a silent peer holds the connection, so in the stalling
    // cases the client's own timeout is what ends the download.
    timings.timeoutMs = 300;
    Run(Parameters(peer.Port(), "/remote/file"), timings);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(GetParam().text)});
    EXPECT_EQ(test::ReadFile(destination), "previous");
    ExpectOnlyDestination(true);
    EXPECT_FALSE(downloader->DownloadSucceeded());
}

// The expected message depends on how the peer fails: 129 when it closes before the answer or amid
// the data, 139 when the answer is wrong, cut short or followed by too much data, and 136 when it
// goes silent.
INSTANTIATE_TEST_SUITE_P(Peers, DownloadFromBadPeers,
                         ::testing::Values(PeerCase{"ClosesWithoutAnswer", [](int fd) { ReadRequest(fd); },
                                                    129},
                                           PeerCase{"WrongCommand",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        Say(fd, test::Answer(7, 0, 0));
                                                        HoldUntilClosed(fd);
                                                    },
                                                    139},
                                           PeerCase{"ShortAnswer",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        // Five bytes are less than a full answer, and the
                                                        // close follows at once. This counts as a bad
                                                        // answer, not as a closed connection.
                                                        Say(fd, test::Answer(2, 0, 4).substr(0, 5));
                                                    },
                                                    139},
                                           PeerCase{"BytesBeyondTheSize",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        // Four bytes are announced and ten sent, so six are
                                                        // too many.
                                                        Say(fd, test::Answer(2, 0, 4) + "0123456789");
                                                        HoldUntilClosed(fd);
                                                    },
                                                    139},
                                           PeerCase{"ClosesDuringTheData",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        // Only 7 of the 100 announced bytes arrive before
                                                        // the close.
                                                        Say(fd, test::Answer(2, 0, 100) + "partial");
                                                    },
                                                    129},
                                           PeerCase{"StallsBeforeTheAnswer",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        HoldUntilClosed(fd);
                                                    },
                                                    136},
                                           PeerCase{"StallsDuringTheData",
                                                    [](int fd) {
                                                        ReadRequest(fd);
                                                        Say(fd, test::Answer(2, 0, 100) + "partial");
                                                        HoldUntilClosed(fd);
                                                    },
                                                    136}),
                         [](const auto& info) { return std::string(info.param.name); });

// The remote is told the data arrived only once the file has its name on the disk: when the
// folder's flush fails, the remote hears nothing and the user is told of the write error.
class DownloadAcknowledgement : public Download, public ::testing::WithParamInterface<bool> {};

// The scripted peer sends a complete file and then waits for a single byte from the client. What
// it receives, and what the destination holds at that moment, shows whether the acknowledgement
// came after the file was in place. The values are atomic because the peer's conduct runs beside
// the test's own thread.
TEST_P(DownloadAcknowledgement, ComesOnlyOnceTheFileIsOnTheDisk) {
    const bool flushFails = GetParam();
    std::atomic<int> ack{-1}; // -1: nothing within the bound, -2: closed without an answer
    std::atomic<bool> inPlaceWhenAcknowledged{false};
    test::WriteFile(destination, "previous");
    {
        test::FakeServer peer([&](int fd) {
            ReadRequest(fd);
            Say(fd, test::Answer(2, 0, 5) + "fresh");
            pollfd p{fd, POLLIN, 0};
            unsigned char byte = 0;
            if (poll(&p, 1, 10000) == 1) {
                const bool got = recv(fd, &byte, 1, 0) == 1;
                // The file is read here, on receipt of the byte, and not after the download: a
                // later look would find the content in place even if the acknowledgement had been
                // sent too early.
                inPlaceWhenAcknowledged.store(got && test::ReadFile(destination) == "fresh");
                ack.store(got ? byte : -2);
            }
        });
        // Held in an optional so that the failure is set up only for the failing case, and ends
        // with this block before the results are checked.
        std::optional<test::FailingFolderSync> failing;
        if (flushFails) {
            failing.emplace(EIO);
        }
        Run(Parameters(peer.Port(), "/remote/file"));
        if (failing) {
            EXPECT_EQ(failing->Failed(), 1);
        }
    }
    if (flushFails) {
        // The client closed without sending a byte. A -1 would mean that it neither answered nor
        // closed within the 10 seconds.
        EXPECT_EQ(ack.load(), -2);
        EXPECT_FALSE(downloader->DownloadSucceeded());
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(kTextWriteError)});
        EXPECT_FALSE(view.Has("downloaded"));
    } else {
        EXPECT_EQ(ack.load(), kFileTransferAckPositive);
        EXPECT_TRUE(inPlaceWhenAcknowledged.load());
        EXPECT_TRUE(downloader->DownloadSucceeded());
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(kTextTransferDone)});
    }
    // The flush comes after the rename: the file is whole either way, and no partial file stays.
    EXPECT_EQ(test::ReadFile(destination), "fresh");
    ExpectOnlyDestination(true);
}

INSTANTIATE_TEST_SUITE_P(FolderFlush, DownloadAcknowledgement, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fails" : "Succeeds"); });

// Another user's link planted under the destination's name in a shared folder (as /tmp is) is
// refused, whatever the machine's fs.protected_symlinks says, and the file it aims at is kept.
TEST_F(Download, ADestinationLinkAnotherUserPlantedInASharedFolderIsRefused) {
    const std::string shared = local.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // The mode is set in a second step because mkdir cuts its mode by the umask, which would
    // usually take away the write permission for others.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string mine = local.file("mine.txt");
    test::WriteFile(mine, "mine");
    if (!test::MakeLinkAs(65534, shared, "dest.bin", mine)) {
        GTEST_SKIP() << "another user's link needs root and a second uid (65534)";
    }
    destination = shared + "/dest.bin";
    // Nobody listens on this port, yet the message expected is the one about the destination: it
    // is checked before any connection is tried.
    Run(Parameters(test::FreePort(), "/remote/file"));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{FormatText(LoadString(kTextCannotCreateDestination),
                                                                  destination.c_str(), EACCES)});
    EXPECT_EQ(test::ReadFile(mine), "mine");
    EXPECT_EQ(test::FolderEntries(shared), std::vector<std::string>{"dest.bin"});
}

TEST_F(Download, StopEndsQuietlyAndDeletesThePartialFile) {
    test::FakeServer peer([](int fd) {
        ReadRequest(fd);
        Say(fd, test::Answer(2, 0, 1000) + "first bytes");
        HoldUntilClosed(fd);
    });
    test::WriteFile(destination, "previous");
    FileTransferTimings timings = test::FastTimings();
    // A timeout of 60 seconds keeps the timer out of the way, so the end seen here comes from
    // Abort.
    timings.timeoutMs = 60000;
    downloader = std::make_unique<FileDownloadThread>(FileDownloadOptions{timings, SystemResolver()});
    ASSERT_TRUE(downloader->Start(Parameters(peer.Port(), "/remote/file"), &view));
    // Progress means that some of the 1000 announced bytes have arrived, so the stop falls in the
    // middle of the data. Run cannot be used here, as it returns only after the end.
    ASSERT_TRUE(test::Eventually([&] { return view.Has("progress"); }));
    EXPECT_TRUE(downloader->Running());
    downloader->Abort();
    ASSERT_TRUE(test::Eventually([&] { return view.Has("ended"); }));
    downloader->Join();
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(test::ReadFile(destination), "previous");
    ExpectOnlyDestination(true);
}

// This program stops its own serving while the dialog is open: a refused connection to this PC
// says so; any other unreachable remote keeps the plain text.
struct UnreachableCase {
    const char* name;
    const char* host;
    std::int32_t ipVersion;
    bool thisPc;
};

class DownloadFromUnreachable : public Download, public ::testing::WithParamInterface<UnreachableCase> {};

// Gives lo a second address, 192.0.2.10/32, in the calling thread's own network.
bool AddOwnAddress() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The alias "lo:1" adds an address, where setting one on "lo" would replace 127.0.0.1. Copying
    // at most IFNAMSIZ - 1 characters into the zeroed request keeps the name terminated.
    std::strncpy(request.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.10", &a->sin_addr);
    bool ok = ioctl(fd, SIOCSIFADDR, &request) == 0;
    inet_pton(AF_INET, "255.255.255.255", &a->sin_addr);
    ok = ok && ioctl(fd, SIOCSIFNETMASK, &request) == 0;
    close(fd);
    return ok;
}

TEST_P(DownloadFromUnreachable, SaysWhenTheRemoteIsThisPc) {
    const UnreachableCase& c = GetParam();
    if (c.ipVersion == 1 && !test::IPv6LoopbackUsable()) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    const bool ownNetwork = std::string_view(c.host).starts_with("192.0.2.");
    // 192.0.2.0/24 only inside a network of the test's own: lo holds .10, nothing routes .1.
    std::string why;
    // A network namespace belongs to a thread, and threads started from it inherit it. A thread of
    // its own therefore takes the download into the private network while the rest of the process
    // stays where it was.
    std::thread run([&] {
        if (ownNetwork) {
            why = test::EnterPrivateNetwork();
            if (why.empty() && !AddOwnAddress()) {
                why = "cannot give lo a second address";
            }
            // A skip has to be declared by the test body, so the thread only leaves its reason
            // behind; it is read after the join and needs no lock.
            if (!why.empty()) {
                return;
            }
        }
        // The port is picked inside the thread, so it is free in the network where the download
        // then runs.
        Run(Parameters(test::FreePort(), "/remote/file", c.host, c.ipVersion));
    });
    run.join();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // Both outcomes are failed connections and differ only in the text: a refusal by an address of
    // this PC gets its own sentence, anything else gets message 132.
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{c.thisPc ? kTextThisPcServesNoFiles : LoadString(132)});
    ExpectOnlyDestination(false);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DownloadFromUnreachable,
                         ::testing::Values(UnreachableCase{"Loopback", "127.0.0.1", 0, true},
                                           UnreachableCase{"OtherLoopback", "127.0.0.2", 0, true},
                                           UnreachableCase{"Localhost", "localhost", 0, true},
                                           UnreachableCase{"IPv6Loopback", "::1", 1, true},
                                           UnreachableCase{"OwnAddress", "192.0.2.10", 0, true},
                                           UnreachableCase{"NoRoute", "192.0.2.1", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, HostThatNoLongerResolves) {
    FileDownloadOptions options;
    options.timings = test::FastTimings();
    // The failure comes from this function, so no name server is asked. The user sees the same
    // message 132 as for a remote that cannot be reached.
    options.resolver.resolve = [](const char*, const char*, const addrinfo*, addrinfo**) {
        return EAI_NONAME;
    };
    options.resolver.release = [](addrinfo*) {};
    downloader = std::make_unique<FileDownloadThread>(options);
    ASSERT_TRUE(downloader->Start(Parameters(test::FreePort(), "/remote/file", "gone.invalid"), &view));
    ASSERT_TRUE(test::Eventually([&] { return view.Has("ended"); }));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(132)});
    ExpectOnlyDestination(false);
}

// The path is made by a function because the temporary folder does not exist yet when the
// parameter list is built; it also prepares what the case needs there. The error is an errno value
// or one of the platform layer's own codes, and it must appear in the message.
struct DestinationCase {
    const char* name;
    std::function<std::string(const test::TempDir&)> make;
    int error;
};

class DownloadDestinations : public Download, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(DownloadDestinations, UncreatableDestinationIsReportedWithItsError) {
    // Set before Parameters is called, which copies the member into the request.
    destination = GetParam().make(local);
    Run(Parameters(test::FreePort(), "/remote/file"));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{FormatText(LoadString(131), destination.c_str(), GetParam().error)});
    EXPECT_FALSE(downloader->DownloadAbort()); // nothing was created, so nothing to delete
    struct stat st {};
    // True only for a path that starts with "/dev/", the case with a new name: no file may have
    // been left there. The other cases name things that may well exist.
    if (destination.rfind("/dev/", 0) == 0) {
        EXPECT_NE(::stat(destination.c_str(), &st), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, DownloadDestinations,
    ::testing::Values(
        DestinationCase{"MissingFolder", [](const test::TempDir& d) { return d.file("no/such"); }, ENOENT},
        DestinationCase{"Folder",
                        [](const test::TempDir& d) {
                            mkdir(d.file("sub").c_str(), 0700);
                            return d.file("sub");
                        },
                        EISDIR},
        // A name ending in a slash names a folder, whether it exists or not.
        DestinationCase{"FolderEndingInASlash",
                        [](const test::TempDir& d) {
                            mkdir(d.file("sub").c_str(), 0700);
                            return d.file("sub/");
                        },
                        EISDIR},
        DestinationCase{"NewNameEndingInASlash", [](const test::TempDir& d) { return d.file("new/"); },
                        EISDIR},
        // Never a FIFO, a device or a kernel file: nothing there is touched.
        DestinationCase{"Fifo",
                        [](const test::TempDir& d) {
                            // A plain open of a FIFO for writing waits for a reader, so a download
                            // that tried it could hang here instead of reporting the error.
                            mkfifo(d.file("fifo").c_str(), 0600);
                            return d.file("fifo");
                        },
                        platform::kNotRegularFile},
        DestinationCase{"KernelTunable",
                        [](const test::TempDir&) { return std::string("/proc/sys/kernel/hostname"); },
                        platform::kPseudoFileSystem},
        DestinationCase{"SysfsFile",
                        [](const test::TempDir&) { return std::string("/sys/class/net/lo/mtu"); },
                        platform::kPseudoFileSystem},
        DestinationCase{
            "NewFileInDev",
            [](const test::TempDir&) { return "/dev/ondara-download-" + std::to_string(getpid()); },
            platform::kPseudoFileSystem}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, RemotePathTooLongForTheRequestIsNotCutShort) {
    StartServer();
    // Folder, slash and filler always add up to 301 characters, however long the temporary
    // folder's own path is.
    const std::string name = remote.path() + "/" + std::string(300 - remote.path().size(), 'n');
    Run(Parameters(image.fileTransferPort, name));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{LoadString(141)});
    // The server reported no file name, so it was not asked for a shortened one. The user gets the
    // same message 141 as for a file that the remote does not have.
    EXPECT_TRUE(progress.Values(ServingField::FileName).empty());
    ExpectOnlyDestination(false);
}

} // namespace
} // namespace ondara
