#pragma once

// Where the TCP/IP stack parameters of the Stack Parameters dialog live. The dialog speaks of
// them by their historic value names; a store keeps them as the system wants them. On Linux
// that is one sysctl.d drop-in file, read by the system at its next start:
//   TcpWindowSize N  ->  net.ipv4.tcp_rmem = min(4096, N) N N  (the receive buffer of TCP sockets)
//   Tcp1323Opts v    ->  net.ipv4.tcp_window_scaling = 0 or 1  (RFC 1323 window scaling)
//   SackOpts v       ->  net.ipv4.tcp_sack = 0 or 1            (RFC 2018 selective acknowledgements)
// Deleting TcpWindowSize removes the tcp_rmem line, so the system default applies again.
// The file is read and written with the rights of the process: root's own run writes it; a program
// started elevated for a user is that user and is refused, as the user's own run is.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondara {

inline constexpr char kTcpWindowSizeName[] = "TcpWindowSize";
inline constexpr char kTcp1323OptsName[] = "Tcp1323Opts";
inline constexpr char kSackOptsName[] = "SackOpts";
inline constexpr char kDefaultStackDropIn[] = "/etc/sysctl.d/60-ondara-v2-tcpip.conf";

struct StackStoreStatus {
    int error = 0;    // errno, 0 for success
    std::string text; // the system's text for the error
    bool Ok() const { return error == 0; }
};

struct StackValue {
    std::string name;
    std::uint32_t data = 0;
};

class StackParameterStore {
public:
    virtual ~StackParameterStore() = default;
    // The values stored now, in the store's order; nullopt when the store cannot be read.
    virtual std::optional<std::vector<StackValue>> ReadValues() = 0;
    // Write access for the calls below. An error means nothing may be written. A store that does
    // not exist is not created here: the writes then fail one by one.
    virtual StackStoreStatus OpenForWriting() = 0;
    virtual StackStoreStatus SetValue(const std::string& name, std::uint32_t value) = 0;
    // Removing a value that is not stored succeeds.
    virtual StackStoreStatus DeleteValue(const std::string& name) = 0;
};

class SysctlDropInStore final : public StackParameterStore {
public:
    // mayWrite says whether this process may change system settings; by default it may when it
    // runs as root.
    explicit SysctlDropInStore(std::string file = kDefaultStackDropIn, std::function<bool()> mayWrite = {});

    const std::string& File() const { return m_file; }

    std::optional<std::vector<StackValue>> ReadValues() override;
    StackStoreStatus OpenForWriting() override;
    StackStoreStatus SetValue(const std::string& name, std::uint32_t value) override;
    StackStoreStatus DeleteValue(const std::string& name) override;

    // The sysctl line of a value; empty for a name the store does not know.
    static std::string SysctlLine(const std::string& name, std::uint32_t value);

private:
    // Replaces (or, with nullopt, removes) the line of one sysctl key and writes the file anew
    // through a temporary file renamed over it.
    StackStoreStatus Rewrite(const std::string& key, const std::optional<std::string>& line);

    std::string m_file;
    std::function<bool()> m_mayWrite;
};

} // namespace ondara
