/*
 * Supplies the port, privilege, process and link helpers that network tests share. FreePort joins
 * a bind probe with a claim that lasts as long as the process. Work under another identity goes
 * through RunInChild, which forks, switches and hands back an exit code, so the test process keeps
 * its own rights. EnterPrivateNetwork and RunInChild need root and report its lack in their
 * result. Namespaces and capabilities belong to a thread, so the thread on which a helper is
 * called matters.
 */
#include "tests/support/test_net.h"

#include "tests/support/test_env.h"

#include "common/program_names.h"
#include "platform/never_destroyed.h"
#include "platform/user_identity.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace ondara::test {
namespace {

// Lower end of the range FreePort draws from; the upper end lies just below the kernel's ephemeral
// ports, so that no outgoing connection is given a drawn port by chance.
constexpr int kLowestPort = 10000;

// The first port the kernel hands out to sockets bound to port 0 or connected unbound.
int EphemeralStart() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (range >> low >> high && low > 0)
        return low;
    // Linux's usual start of the range, for when the file cannot be read or parsed.
    return 32768;
}

// Binds port on the any-address of family for type; true when it was free. A family the machine
// lacks counts as free.
bool FreeOn(int family, int type, int port) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return family == AF_INET6 && errno == EAFNOSUPPORT;
    int result = 0;
    if (family == AF_INET6) {
        // Keeps the probe to IPv6 alone. A dual-stack bind would also fail because of an IPv4
        // socket on the port, which the AF_INET probe already covers.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // IPv6 that is present but has no usable address is treated like a missing family.
        if (result != 0 && errno == EADDRNOTAVAIL)
            result = 0;
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ::close(fd);
    // The probe is closed by now, so the port was only tested, not held. Claim keeps other test
    // processes away until the program under test binds it.
    return result == 0;
}

bool FreeEverywhere(int port) {
    for (const int family : {AF_INET, AF_INET6}) {
        for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
            if (!FreeOn(family, type, port))
                return false;
        }
    }
    return true;
}

// Whether no other test process, and no earlier call of this one, took the port. Ports are drawn
// at random, and a port is free until its test's program binds it, a second or more later: two
// tests that drew the same port meanwhile (or one test that drew it twice) lose a receiver to the
// other's bind. The claim is a lock on a file named after the port, held until the process ends.
bool Claim(int port) {
    // Needs no lock of its own, because FreePort calls it with its mutex held. A port stays in the
    // set even when the file lock below fails, so this process does not try it again.
    static std::set<int> claimed;
    if (!claimed.insert(port).second)
        return false;
    static const std::string folder = [] {
        // mkdir applies the umask, so chmod sets the full mode afterwards. Every user's test
        // processes can then add their port files here.
        const std::string path = "/tmp/ondara-test-ports";
        ::mkdir(path.c_str(), 01777);
        ::chmod(path.c_str(), 01777);
        return path;
    }();
    const std::string file = folder + "/" + std::to_string(port);
    // Read-only: a file another user left behind still opens, and flock needs no more.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // no shared folder: the claim holds within this process
    // LOCK_NB gives up at once when another process has the port, and FreePort draws again. The
    // kernel drops the lock when the last copy of the descriptor closes, even after a crash.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: the lock is the claim
}

// A port the kernel picks, for a machine whose ephemeral range leaves no room below it.
int KernelPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    // Stays 0 when a call fails, which FreePort takes as no port. The bind asks for port 0, and
    // getsockname then tells which one the kernel chose.
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

int FreePort() {
    static std::mutex lock;
    // Seeded per process: parallel test processes draw different ports.
    static std::minstd_rand draw(static_cast<unsigned>(::getpid()) * 2654435761u ^
                                 static_cast<unsigned>(::time(nullptr)));
    // Guards both the random generator and the set of claimed ports in Claim.
    std::lock_guard guard(lock);
    const int last = EphemeralStart() - 1;
    // With the ephemeral range starting at 32768, ports are drawn from 10000 to 32767. With a
    // start of 1024, last is 1023, the difference is negative and only the kernel's choice below
    // is left.
    if (last - kLowestPort >= 1000) {
        std::uniform_int_distribution<int> ports(kLowestPort, last);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int port = ports(draw);
            if (FreeEverywhere(port) && Claim(port))
                return port;
        }
    }
    // Also reached when 200 draws found nothing. KernelPort has closed its socket again, so its
    // port needs the same probe and claim.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = KernelPort();
        if (port != 0 && FreeEverywhere(port) && Claim(port))
            return port;
    }
    // No port was found; callers have to check for 0.
    return 0;
}

// Occupies the port on all IPv4 addresses with a listening socket. The caller owns the descriptor,
// and the port is taken until it is closed.
int HoldPort(int port) {
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<std::uint16_t>(port));
    if (holder < 0 || ::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
        ::listen(holder, 1) != 0) {
        // close may overwrite errno, and the caller reads there why the port could not be held.
        const int error = errno;
        if (holder >= 0) {
            ::close(holder);
        }
        errno = error;
        return -1;
    }
    return holder;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition gets one more try after the deadline, so a thread that was held up in its
        // sleep does not report a failure for something that has come true meanwhile.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Moves the calling thread into a new network namespace; threads and processes it starts later
// inherit it, threads already running stay where they are. An empty string means success, anything
// else is the reason for a test to skip with.
std::string EnterPrivateNetwork() {
    if (::geteuid() != 0)
        return "a private network namespace needs root";
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ::ioctl(fd, SIOCGIFFLAGS, &request);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    const int rc = ::ioctl(fd, SIOCSIFFLAGS, &request);
    const int error = errno;
    ::close(fd);
    return rc == 0 ? std::string() : std::string("cannot bring lo up: ") + std::strerror(error);
}

NetworkRightsDropped::NetworkRightsDropped() {
    // A pid of 0 names the calling thread. Version 3 splits the capabilities into 32-bit words,
    // hence the arrays.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
        m_effective[i] = data[i].effective;
    // Only the effective set is reduced; the permitted set keeps both rights, which is what lets
    // the destructor raise them again. CAP_NET_RAW is number 13, so it is bit 13 of word 0.
    data[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
    data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    m_dropped = ::syscall(SYS_capset, &header, data) == 0;
}

// Has to run on the thread that ran the constructor, since capset changes the calling thread
// alone. The sets are read afresh and only the effective words are put back.
NetworkRightsDropped::~NetworkRightsDropped() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (!m_dropped || ::syscall(SYS_capget, &header, data) != 0)
        return;
    for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i)
        data[i].effective = m_effective[i];
    ::syscall(SYS_capset, &header, data);
}

namespace {

// Makes the plain calls through m_own but reports the rights as not held and never given, so a
// test can drive the caller's handling of that state whatever rights the process has.
class PlainCallsNeverGiven final : public platform::NetworkRights {
public:
    platform::UniqueFd OpenRawIcmp(int family, int& error) override {
        return m_own.OpenRawIcmp(family, error);
    }
    int Bind(int fd, const sockaddr* address, socklen_t length) override {
        return m_own.Bind(fd, address, length);
    }
    bool Held() const override { return false; }
    platform::RightsLack Lack(platform::NetworkRight) const override {
        return platform::RightsLack::kNeverGiven;
    }

private:
    platform::OwnNetworkRights m_own;
};

} // namespace

platform::NetworkRights& NeverGivenRights() {
    static platform::NeverDestroyed<PlainCallsNeverGiven> rights;
    return *rights;
}

// True only when both families refuse a UDP bind for want of permission. A port in use fails with
// EADDRINUSE and gives false, and so does a machine without IPv6, where the socket cannot be made.
bool LowPortRefused(int port) {
    for (const int family : {AF_INET, AF_INET6}) {
        const int probe = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address{};
        socklen_t length = sizeof(sockaddr_in);
        if (family == AF_INET) {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
        } else {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof a;
        }
        // errno is read straight after the bind, before close can change it.
        const bool refused = probe >= 0 &&
                             ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) != 0 &&
                             errno == EACCES;
        if (probe >= 0)
            ::close(probe);
        if (!refused)
            return false;
    }
    return true;
}

void RunWithoutNetworkRights(const std::function<void()>& body) {
    // A thread of its own takes the namespace and the reduced capabilities with it when it ends,
    // so the caller's network and rights stay as they were. The join makes the call synchronous,
    // which is why body may be captured by reference.
    std::thread([&] {
        EnterPrivateNetwork();
        const NetworkRightsDropped dropped;
        body();
    }).join();
}

namespace {

// `body` in a child process that `become` made someone else first; nullopt when it could not.
// With `onlyThread`, the child is a plain copy of this one-thread process, as the kernel makes it:
// ThreadSanitizer's fork gives the child a thread of its own before `become` runs, which an
// elevated start refuses.
std::optional<int> RunInChild(const std::function<bool()>& become, const std::function<int()>& body,
                              bool onlyThread = false) {
    if (::geteuid() != 0)
        return std::nullopt;
    // Exit code that means become failed, so body must not return it. An exit code carries 8 bits:
    // a body that returned 256 would read as 0.
    constexpr int kNotSwitched = 125;
    const pid_t child = onlyThread ? static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)) : ::fork();
    if (child < 0)
        return std::nullopt;
    // The child leaves through _exit, which skips exit handlers such as the removal of the process
    // folder. GoogleTest failures recorded in the child are lost to the parent; body has to tell
    // its outcome by its return value.
    if (child == 0) {
        if (!become())
            ::_exit(kNotSwitched);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives nullopt too, so the caller cannot tell that from a failed
    // switch.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == kNotSwitched)
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace

std::optional<int> RunAsUser(uid_t user, const std::function<int()>& body) {
    return RunInChild(
        [user] {
            // Groups go first: once setresuid has given up root, the process may no longer change
            // them. Setting real, effective and saved ids together leaves no way back. The group
            // takes the same number as the user.
            const gid_t group = static_cast<gid_t>(user);
            return ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
                   ::setresuid(user, user, user) == 0;
        },
        body);
}

std::optional<int> RunElevatedFor(uid_t user, const std::function<int()>& body) {
    return RunElevatedFor(user, [&body](platform::NetworkRights&) { return body(); });
}

std::optional<int> RunElevatedFor(uid_t user, const std::function<int(platform::NetworkRights&)>& body) {
    // Made in the child, used there alone.
    std::unique_ptr<platform::NetworkRights> rights;
    // Sets the child up as pkexec would for this user, with any SUDO_UID removed. The first
    // function fills rights in the child's memory and body runs only if it returned true, so the
    // pointer is set when dereferenced; the parent's copy stays null.
    return RunInChild(
        [user, &rights] {
            ::setenv("PKEXEC_UID", std::to_string(user).c_str(), 1);
            ::unsetenv("SUDO_UID");
            platform::StartIdentity start = platform::BecomeServedUser(kRightsHelperExecutable);
            // A valid channel means a helper was started, so rights go through it; otherwise the
            // child makes the plain calls itself.
            if (start.rightsHelper.channel.Valid()) {
                rights = std::make_unique<platform::HelperNetworkRights>(std::move(start.rightsHelper));
            } else {
                rights = std::make_unique<platform::OwnNetworkRights>();
            }
            return start.ok && ::getuid() == user;
        },
        [&] { return body(*rights); }, true);
}

// Lists direct children only, as a snapshot of /proc: processes may start or end while it is read.
std::vector<pid_t> ChildProcesses(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // The process may have ended since the folder was listed; it is then left out.
        if (!std::getline(stat, line)) {
            continue;
        }
        // The name in parentheses may hold blanks: the fields after it are counted from its end.
        const std::size_t close = line.rfind(')');
        // For "42 (a) b) S 7 1" the last ')' follows "b", leaving " S 7 1": the state is S and the
        // parent 7. A search for the first ')' would take "b)" for the state.
        std::istringstream rest(close == std::string::npos ? std::string() : line.substr(close + 1));
        std::string state;
        long ppid = -1;
        if (rest >> state >> ppid && ppid == parent) {
            children.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return children;
}

std::optional<ThreadIdentity> ReadThreadIdentity(const std::string& statusPath) {
    std::ifstream in(statusPath);
    if (!in) {
        return std::nullopt;
    }
    ThreadIdentity identity;
    // Reads numbers until the text ends, so an empty Groups line gives an empty list. Uid and Gid
    // carry four each: real, effective, saved and file system id.
    const auto numbers = [](const std::string& rest) {
        std::vector<long> values;
        std::istringstream fields(rest);
        for (long value = 0; fields >> value;) {
            values.push_back(value);
        }
        return values;
    };
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, colon);
        const std::string rest = line.substr(colon + 1);
        if (key == "Pid") {
            identity.tid = static_cast<pid_t>(std::stol(rest));
        } else if (key == "Uid") {
            identity.uid = numbers(rest);
        } else if (key == "Gid") {
            identity.gid = numbers(rest);
        } else if (key == "Groups") {
            identity.groups = numbers(rest);
        } else if (key == "CapEff") {
            // The capability sets are hexadecimal masks without a prefix: 0000000000002400 has
            // bits 10 and 13 set, CAP_NET_BIND_SERVICE and CAP_NET_RAW.
            identity.capEff = std::stoull(rest, nullptr, 16);
        } else if (key == "CapPrm") {
            identity.capPrm = std::stoull(rest, nullptr, 16);
        } else if (key == "CapInh") {
            identity.capInh = std::stoull(rest, nullptr, 16);
        } else if (key == "CapBnd") {
            identity.capBnd = std::stoull(rest, nullptr, 16);
        } else if (key == "CapAmb") {
            identity.capAmb = std::stoull(rest, nullptr, 16);
        }
    }
    // A result always holds four user and four group ids, so callers may index them without
    // checking the size.
    if (identity.uid.size() != 4 || identity.gid.size() != 4) {
        return std::nullopt;
    }
    return identity;
}

std::vector<ThreadIdentity> ThreadIdentities(pid_t pid) {
    const std::string tasks = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
    std::vector<ThreadIdentity> threads;
    std::error_code error;
    // With the error_code, a process that cannot be listed gives an empty list instead of an
    // exception. Threads that end before their status is read are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        if (std::optional<ThreadIdentity> identity = ReadThreadIdentity(entry.path().string() + "/status")) {
            identity->tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
            threads.push_back(std::move(*identity));
        }
    }
    return threads;
}

bool MakeLinkAs(uid_t user, const std::string& folder, const std::string& name, const std::string& to) {
    // Opened before the switch, because `user` may not be able to pass through the folders above,
    // such as a TempDir with mode 0700. The child inherits the descriptor and symlinkat works
    // relative to it, so only the folder's own permissions count.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::optional<int> made =
        RunAsUser(user, [&] { return ::symlinkat(to.c_str(), fd, name.c_str()) == 0 ? 0 : 1; });
    ::close(fd);
    // nullopt, when the child could not become `user`, compares unequal to 0 and gives false as
    // well.
    return made == std::optional<int>(0);
}

std::string PlantLinkInSharedFolder(uid_t user, const std::string& parent, const std::string& name,
                                    const std::string& to) {
    // A sticky folder that all may write to, like /tmp, holding a link owned by someone other than
    // the folder's owner: where protected_symlinks is on, Linux refuses to follow such a link with
    // EACCES. An existing folder is reused, and chmod sets the mode whatever the umask.
    const std::string shared = parent + "/shared";
    if ((::mkdir(shared.c_str(), 0700) != 0 && errno != EEXIST) || ::chmod(shared.c_str(), 01777) != 0 ||
        !MakeLinkAs(user, shared, name, to)) {
        return {};
    }
    return shared + "/" + name;
}

bool ExpectAnotherUsersLinkRefused(const PathUse& use) {
    // The two cases catch different slips: through a link to a file, `use` could overwrite "mine";
    // through a dangling one, it could create "new".
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a dangling link" : "a link to a file");
        const TempDir dir;
        const std::string mine = dir.file("mine");
        WriteFile(mine, "old");
        const std::string link =
            PlantLinkInSharedFolder(65534, dir.path(), "file", dangling ? dir.file("new") : mine);
        // False says the link could not be planted, for instance without root, and not that an
        // expectation failed; failed expectations are reported through GoogleTest and still end in
        // true.
        if (link.empty()) {
            return false;
        }

        const int error = use(link);

        EXPECT_NE(error, 0);
        if (error != kFailedWithoutErrno) {
            EXPECT_EQ(error, EACCES);
        }
        // The target keeps its content, no "new" has appeared, and the link has not been removed
        // from the shared folder.
        EXPECT_EQ(ReadFile(mine), "old");
        EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"mine", "shared"}));
        EXPECT_EQ(FolderNames(dir.file("shared")), std::vector<std::string>{"file"});
    }
    return true;
}

// Connects, sends the request and reports the size of the first piece received, at most 4096
// bytes. 0 means the peer closed or reset the connection without an answer. nullopt covers a host
// that is no numeric address, a failed connection and silence for the whole of `bound`.
std::optional<std::size_t> FirstAnswerSize(const char* host, int port,
                                           const std::vector<std::uint8_t>& request,
                                           std::chrono::milliseconds bound) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (::inet_pton(AF_INET, host, &reinterpret_cast<sockaddr_in&>(address).sin_addr) == 1) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v4;
    } else if (::inet_pton(AF_INET6, host, &reinterpret_cast<sockaddr_in6&>(address).sin6_addr) == 1) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof v6;
    } else {
        return std::nullopt;
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::optional<std::size_t> answer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        // A refused connection may be closed before the request is sent: the answer still tells.
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        pollfd ready{fd, POLLIN, 0};
        // poll also wakes when the peer closes or resets the connection, so those cases reach recv
        // and count as an answer of 0.
        if (::poll(&ready, 1, static_cast<int>(bound.count())) > 0) {
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n >= 0)
                answer = static_cast<std::size_t>(n);
            else if (errno == ECONNRESET)
                answer = 0;
        }
    }
    if (fd >= 0)
        ::close(fd);
    return answer;
}

LoopbackListener::LoopbackListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    m_address.sin_family = AF_INET;
    m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof m_address;
    // The bind leaves the port at 0 for the kernel to choose, and getsockname writes the chosen
    // one into m_address, where Connect finds it. A failure at any step, a failed socket included,
    // leaves m_fd without a descriptor.
    if (::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&m_address), sizeof m_address) != 0 ||
        ::listen(m_fd.Get(), 8) != 0 ||
        ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&m_address), &length) != 0) {
        m_fd.Reset();
    }
}

// The kernel completes the connection through the listen backlog, so one thread can call Connect
// and then Accept. The caller owns the descriptor; -1 means failure.
int LoopbackListener::Connect() const {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client >= 0 &&
        ::connect(client, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

platform::UniqueFd LoopbackListener::Accept() const {
    // Blocks until a connection is waiting. The result owns its descriptor and closes it.
    return platform::UniqueFd(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

} // namespace ondara::test
