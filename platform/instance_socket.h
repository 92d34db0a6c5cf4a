#pragma once

// The single-instance marker of a program: a Unix-domain socket per program and user. Binding it
// is the instance check; a socket file nobody listens on (ECONNREFUSED) is stale and replaced.
// The holder accepts one-line requests ("STOP", "CLOSE", "RAISE", each maybe followed by the time of
// the user's action that asked for it: "RAISE 52761234") from one user only, from many callers at once: a
// caller that sends nothing holds up no other. It answers "OK" to each request it knows, and acts on it only
// when the caller confirms ("GO") that it heard that answer within its bound: a request that waited in a
// stopped holder's queue after its caller gave up is never carried out, and a caller knows a holder that is
// stopped or refuses it from one that got the request.

#include "platform/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/types.h>

namespace ondara::platform {

// A request line: its word, and where the caller sent one, the time of the user's action that asked
// for it (the X server's time, which the holder hands on to the window manager).
struct InstanceRequestLine {
    std::string word;
    std::optional<std::uint32_t> userTime;
};
// "WORD" or "WORD TIME" for a known word and a time of 1 to 10 digits below 2^32; nothing otherwise.
std::optional<InstanceRequestLine> ParseInstanceRequest(std::string_view line);
std::string InstanceRequestText(std::string_view word, std::optional<std::uint32_t> userTime);

class InstanceSocket final {
public:
    enum class Claim { kClaimed, kAlreadyRunning, kFailed };

    // Called on the socket's own thread with the request line (ParseInstanceRequest takes it) and
    // the sender's process id.
    using RequestHandler = std::function<void(const std::string& request, pid_t sender)>;

    InstanceSocket() = default;
    ~InstanceSocket();
    InstanceSocket(const InstanceSocket&) = delete;
    InstanceSocket& operator=(const InstanceSocket&) = delete;

    // <FolderFor(this process's XDG_RUNTIME_DIR and TMPDIR)>/<name>.
    static std::string PathFor(std::string_view name);
    // The folder of the markers of a process of this user with these values of XDG_RUNTIME_DIR and
    // TMPDIR (null: unset): $XDG_RUNTIME_DIR; without it the user's login runtime folder
    // /run/user/<uid> while that is a real folder of the user's alone (0700), as a start that lost
    // the variable (sudo) still belongs to the user's session; else PrivateFolder(). Processes with
    // the same folder are one instance space: they see each other's markers.
    static std::string FolderFor(const char* runtimeDir, const char* tmpDir);
    // <$TMPDIR or /tmp>/OndaraV2-<uid>: made by the first program that claims a marker there, and
    // used only while it is a real folder of this user (its file-system uid, the user an elevated
    // program was started for) that nobody else may enter (else a claim
    // fails, saying why, and nothing is reached through it). Other users cannot plant a socket,
    // link or lock file in it.
    static std::string PrivateFolder();

    // What a connection to the marker finds.
    struct Probe {
        enum class State {
            kNone,    // no marker: nothing at its path, a link (a claim replaces it), a stale socket
            kAnswers, // another process holds it (it accepts, or its backlog is full)
            kRefused, // its folder, or the marker itself, cannot be used by this process
        };
        State state = State::kNone;
        std::string why; // kRefused: what cannot be used and why, as Refusal() says it
    };
    static Probe ProbeMarker(std::string_view name);
    // ProbeMarker(name) answers: a marker this process cannot use is not told from none here.
    static bool IsRunning(std::string_view name);
    // Sends one request line to the holder and waits, 2 s in all, for the holder to answer it, then
    // confirms that it heard the answer; false when the holder did not answer in time (nothing is
    // confirmed then, and the holder drops the request), and `why` (when given) says why.
    static bool SendRequest(std::string_view name, std::string_view request, std::string* why = nullptr);

    // The process that holds the marker, as the kernel names the peer of a connection to it: its
    // pid and (effective) uid when it listened, and a pidfd taken while that connection still stood,
    // so it is that process and no later one given its pid.
    struct Holder {
        pid_t pid = 0;
        uid_t uid = 0;
        UniqueFd process;
    };
    // nullopt when nobody holds the marker (`why` empty), or when the marker cannot be used or its
    // holder cannot be held (`why` says why). Needs no access to the holder's /proc entries.
    static std::optional<Holder> FindHolder(std::string_view name, std::string& why);

    // Binds the marker and serves requests of `allowedUid` until destruction: `handler` gets each
    // request its caller confirmed, `dropped` each one answered whose caller had gone (ended the
    // connection, or gave up) without confirming it.
    Claim ClaimMarker(std::string_view name, RequestHandler handler, RequestHandler dropped,
                      uid_t allowedUid);
    bool Held() const { return m_listenFd.Valid(); }
    // After a failed claim: what could not be used and why, naming the folder or the marker.
    const std::string& Refusal() const { return m_refusal; }

private:
    struct Caller;
    void Serve();
    bool ReadCaller(Caller& caller);
    bool DropCaller(const Caller& caller);

    std::string m_path;
    std::string m_refusal;
    UniqueFd m_listenFd;
    UniqueFd m_stopFd;
    ino_t m_inode = 0;
    uid_t m_allowedUid = 0;
    RequestHandler m_handler;
    RequestHandler m_dropped;
    std::thread m_thread;
};

} // namespace ondara::platform
