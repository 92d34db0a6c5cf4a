#pragma once

// Ports and waits for the tests that use sockets and threads.

#include "platform/network_rights.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/types.h>

namespace ondara::test {

// A port that nothing is bound to right now, for TCP and UDP, on IPv4 and (where the machine has
// it) IPv6. Taken below the kernel's ephemeral range, so no outgoing connection of another process
// can be given it before the test binds it, and never handed out twice while the process lives, nor
// to two test processes at once; 0 when none was found.
int FreePort();

// Another program's TCP listener on the port, on every IPv4 address; its descriptor, or -1 with
// errno set when the port could not be taken.
int HoldPort(int port);

// Polls condition every 2 ms until it holds or the timeout passes; true when it held. The bound is
// generous: tests run in parallel on a loaded machine, also under the sanitizers.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Moves the calling thread into a network namespace of its own with its loopback up, so the
// fixed ports of the programs it starts (children inherit it) are its alone. Empty on success,
// else why not (it needs root).
std::string EnterPrivateNetwork();

// While it lives, the calling thread lacks CAP_NET_BIND_SERVICE and CAP_NET_RAW in its effective
// capabilities, as do the threads it starts meanwhile: the kernel refuses them a port below 1024
// and a raw socket as it refuses a user's program (where the machine's settings do). Its end gives
// the thread back what it had.
class NetworkRightsDropped final {
public:
    NetworkRightsDropped();
    ~NetworkRightsDropped();
    NetworkRightsDropped(const NetworkRightsDropped&) = delete;
    NetworkRightsDropped& operator=(const NetworkRightsDropped&) = delete;

private:
    bool m_dropped = false;
    std::uint32_t m_effective[2] = {};
};

// Whether the kernel refuses the calling thread `port` (below 1024) for want of the right, on IPv4
// and IPv6 (EACCES); a machine may give such ports to everyone.
bool LowPortRefused(int port);

// The plain calls, as a run that never had the two rights makes them, whoever runs the test; never
// destroyed, so a thread let go may still reach it.
platform::NetworkRights& NeverGivenRights();

// Runs `body` on a thread of its own that the kernel refuses what it refuses a program without the
// two network rights: its effective capabilities lack CAP_NET_BIND_SERVICE and CAP_NET_RAW, as do
// those of the threads it starts; and, where the process may make one, it is in a network namespace
// of its own with its loopback up and the kernel's defaults there (a port below 1024 and a ping
// socket need a right). Whether the refusals happen is for the caller to see: without root, the
// machine's own settings decide.
void RunWithoutNetworkRights(const std::function<void()>& body);

// Runs `body` in a child process switched to `user` (uid and gid, no other groups), as another
// local user would connect; its exit status, or nullopt when the child could not be made so (it
// needs root). The child only makes system calls before `body`.
std::optional<int> RunAsUser(uid_t user, const std::function<int()>& body);

// Runs `body` in a child process made as the launcher starts an elevated main program for `user`
// (root, PKEXEC_UID naming the user) once it became that user (platform::BecomeServedUser), with
// its rights helper started from the programs' folder; its exit status, or nullopt when the child
// could not be made so (it needs root). The second form hands `body` the rights as the program
// gets them: through its helper when one started.
std::optional<int> RunElevatedFor(uid_t user, const std::function<int()>& body);
std::optional<int> RunElevatedFor(uid_t user, const std::function<int(platform::NetworkRights&)>& body);

// Who a thread is, from /proc/<pid>/task/<tid>/status: real, effective, saved and file-system uid
// and gid, the groups, the capability sets.
struct ThreadIdentity {
    pid_t tid = 0;
    std::vector<long> uid; // real, effective, saved, file-system
    std::vector<long> gid;
    std::vector<long> groups;
    std::uint64_t capEff = 0;
    std::uint64_t capPrm = 0;
    std::uint64_t capInh = 0;
    std::uint64_t capBnd = 0;
    std::uint64_t capAmb = 0;
};
// The processes whose parent is `parent`, in /proc's order.
std::vector<pid_t> ChildProcesses(pid_t parent);
// Every thread of process `pid` (0: this one); empty when it has ended.
std::vector<ThreadIdentity> ThreadIdentities(pid_t pid = 0);
// The same for the status file at `path` (/proc/<pid>/status: the process's first thread).
std::optional<ThreadIdentity> ReadThreadIdentity(const std::string& statusPath);
inline bool HasCapability(std::uint64_t set, int capability) {
    return (set >> capability & 1u) != 0;
}

// Makes `name` in `folder` a link to `to`, created by `user` as that user would make it: through
// a descriptor of the folder, so the folders above it need not be open to them. True when the
// link was made (it needs root, and write access to the folder for `user`).
bool MakeLinkAs(uid_t user, const std::string& folder, const std::string& name, const std::string& to);

// Makes "shared" in `parent` a sticky, world-writable folder, as /tmp is, and `name` in it a link to
// `to` that `user` made there. The link's path, or empty when it could not be made (as above).
std::string PlantLinkInSharedFolder(uid_t user, const std::string& parent, const std::string& name,
                                    const std::string& to);

// What a load or save of a path gives: 0, the errno of its refusal, or kFailedWithoutErrno.
using PathUse = std::function<int(const std::string&)>;
inline constexpr int kFailedWithoutErrno = -1;

// Gives `use` a link that another user (65534) left in a shared folder, to a file of ours and then
// dangling: it must refuse each (EACCES, or kFailedWithoutErrno where it tells no errno), leave our
// file as it was and create nothing. False when no such link could be made (it needs root).
bool ExpectAnotherUsersLinkRefused(const PathUse& use);

// What a server answers a request: connects to the port on `host` (a numeric loopback address),
// sends the bytes and waits for the first answer. The number of bytes of that first answer (0:
// closed unanswered), or nullopt when nothing came within the bound. Only system calls, so a
// forked child of a threaded test may use it.
std::optional<std::size_t> FirstAnswerSize(const char* host, int port,
                                           const std::vector<std::uint8_t>& request,
                                           std::chrono::milliseconds bound = std::chrono::seconds(10));

// A TCP listener on 127.0.0.1 (port chosen by the kernel), for connections made in the test.
class LoopbackListener final {
public:
    LoopbackListener();
    bool Valid() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    // A new connection to it; -1 when it failed. Only system calls, so a forked child of a threaded
    // test may use it.
    int Connect() const;
    // The next connection made to it (this end).
    platform::UniqueFd Accept() const;

private:
    platform::UniqueFd m_fd;
    sockaddr_in m_address{};
};

} // namespace ondara::test
