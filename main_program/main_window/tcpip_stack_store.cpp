/*
 * Keeps the stack parameters as sysctl lines in one configuration file, translating between the
 * setting names used by the dialog and kernel keys. Reading splits the file into lines, extracts
 * each key and yields the values it recognises. Writing goes through Rewrite, which reads the file
 * afresh, changes the lines of a single key and replaces the file as a whole, so other content
 * survives. Failures come back as an error number with a text.
 */
#include "main_program/main_window/tcpip_stack_store.h"

#include "platform/atomic_file.h"
#include "platform/text_trim.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara {

namespace {

constexpr char kRmemKey[] = "net.ipv4.tcp_rmem";
constexpr char kScalingKey[] = "net.ipv4.tcp_window_scaling";
constexpr char kSackKey[] = "net.ipv4.tcp_sack";
constexpr char kHeader[] =
    "# TCP/IP stack parameters of Ondara V2 Vareveze (Configuration > Stack Parameters).\n"
    "# Applied when the system starts.\n";

bool SameName(const std::string& a, const char* b) {
    // The lengths are compared first because std::equal reads as many characters from b as a has
    // and could otherwise run past its end.
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Null means an unknown name; callers must test for it before making a string of the result.
const char* KeyOf(const std::string& name) {
    if (SameName(name, kTcpWindowSizeName)) {
        return kRmemKey;
    }
    if (SameName(name, kTcp1323OptsName)) {
        return kScalingKey;
    }
    if (SameName(name, kSackOptsName)) {
        return kSackKey;
    }
    return nullptr;
}

// The carriage return is included so that lines from a file with CRLF endings are read the same
// way.
std::string Trim(std::string_view s) {
    return std::string(platform::TrimBlanks(s, " \t\r"));
}

// The key of a "key = value" line as sysctl reads it ('/' separators allowed, a leading '-' only
// silences errors); empty for comments and other lines.
std::string LineKey(const std::string& line, std::string* value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') {
        return {};
    }
    // The first '=' divides the line, so a value may itself contain one.
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
        return {};
    }
    std::string key = Trim(t.substr(0, eq));
    if (!key.empty() && key[0] == '-') {
        key.erase(0, 1);
    }
    // With both spellings made equal, "-net/ipv4/tcp_sack = 0" gives the key net.ipv4.tcp_sack and
    // the value "0".
    std::replace(key.begin(), key.end(), '/', '.');
    if (value != nullptr) {
        *value = Trim(t.substr(eq + 1));
    }
    return key;
}

std::optional<std::uint32_t> Number(const std::string& text) {
    // Digits only, so signs and blanks are refused. The limit of ten keeps stoull from throwing,
    // since 9999999999 still fits its type.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const unsigned long long v = std::stoull(text);
    // Ten digits can still exceed 32 bits: 4294967295 is accepted, 4294967296 is not.
    if (v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

StackStoreStatus Failure(int error, const std::string& where) {
    return {error, std::string(std::strerror(error)) + " (" + where + ")"};
}

// "/a/b.conf" gives "/a", "/b.conf" gives "/", and a bare "b.conf" gives ".".
std::string FolderOf(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : file.substr(0, slash));
}

// The file's lines; nullopt with errno set when it exists but cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& file, bool* exists) {
    *exists = false;
    // Only a regular file: a FIFO put in the file's place must not hold the dialog.
    const platform::UniqueFd fd(platform::OpenUserFile(file, O_RDONLY));
    if (!fd.Valid()) {
        // A missing file is a normal state, not a failure: no lines, and the exists flag stays
        // false.
        if (errno == ENOENT) {
            return std::vector<std::string>{};
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        return std::nullopt;
    }
    if (st.st_size > 1024 * 1024) {
        // The size test is no failed system call, so errno must be set by hand for the caller's
        // message.
        errno = EFBIG;
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    *exists = true;
    std::vector<std::string> lines;
    std::istringstream in(content);
    // getline drops the newline, and Rewrite adds one to each line again, so a last line without
    // one gains it.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// The file and the permission test can both be supplied by the caller; without a test, writing
// requires the effective user to be root.
SysctlDropInStore::SysctlDropInStore(std::string file, std::function<bool()> mayWrite)
    : m_file(std::move(file)), m_mayWrite(std::move(mayWrite)) {
    if (!m_mayWrite) {
        m_mayWrite = [] { return ::geteuid() == 0; };
    }
}

std::string SysctlDropInStore::SysctlLine(const std::string& name, std::uint32_t value) {
    const char* key = KeyOf(name);
    if (key == nullptr) {
        return {};
    }
    if (std::strcmp(key, kRmemKey) == 0) {
        // The minimum must not exceed the default: 65536 gives "4096 65536 65536", while 1024
        // gives "1024 1024 1024".
        const std::uint32_t minimum = std::min<std::uint32_t>(4096, value);
        return std::string(key) + " = " + std::to_string(minimum) + " " + std::to_string(value) + " " +
               std::to_string(value);
    }
    // Both remaining keys are switches, so any value but 0 is written as 1.
    return std::string(key) + " = " + (value != 0 ? "1" : "0");
}

std::optional<std::vector<StackValue>> SysctlDropInStore::ReadValues() {
    bool exists = false;
    const std::optional<std::vector<std::string>> lines = ReadLines(m_file, &exists);
    // Null is returned only when the file cannot be read; a missing file gives an empty list.
    if (!lines) {
        return std::nullopt;
    }
    std::vector<StackValue> values;
    for (const std::string& line : *lines) {
        std::string value;
        const std::string key = LineKey(line, &value);
        // Repeated keys are all returned in file order, which leaves the choice to the caller.
        if (key == kRmemKey) {
            // "min default max": the default is the window a connection starts with.
            std::istringstream fields(value);
            std::string minimum, standard;
            fields >> minimum >> standard;
            // With fewer than two fields the text is empty, Number refuses it and the line is
            // ignored.
            if (const auto n = Number(standard)) {
                values.push_back({kTcpWindowSizeName, *n});
            }
        } else if (key == kScalingKey || key == kSackKey) {
            if (const auto n = Number(value)) {
                values.push_back({key == kScalingKey ? kTcp1323OptsName : kSackOptsName, *n});
            }
        }
    }
    return values;
}

StackStoreStatus SysctlDropInStore::OpenForWriting() {
    if (!m_mayWrite()) {
        return {EACCES, std::string(std::strerror(EACCES)) +
                            ": only root can change the TCP/IP stack parameters (" + m_file + ")"};
    }
    const std::string folder = FolderOf(m_file);
    struct stat st {};
    // A folder that cannot be looked up passes this test, and the write itself then reports the
    // problem. access runs last, so errno holds its reason.
    if (::stat(folder.c_str(), &st) == 0 && ::access(folder.c_str(), W_OK) != 0) {
        return Failure(errno, folder);
    }
    return {};
}

StackStoreStatus SysctlDropInStore::SetValue(const std::string& name, std::uint32_t value) {
    const std::string line = SysctlLine(name, value);
    // An empty line means an unknown name. Returning here also ensures that KeyOf below does not
    // yield null.
    if (line.empty()) {
        return Failure(EINVAL, name);
    }
    return Rewrite(KeyOf(name), line);
}

StackStoreStatus SysctlDropInStore::DeleteValue(const std::string& name) {
    const char* key = KeyOf(name);
    if (key == nullptr) {
        return Failure(EINVAL, name);
    }
    return Rewrite(key, std::nullopt);
}

// Sets the key to the given line, or removes it when there is none. The old content is read first,
// and if that fails nothing is written, so an unreadable file is not overwritten.
StackStoreStatus SysctlDropInStore::Rewrite(const std::string& key, const std::optional<std::string>& line) {
    bool exists = false;
    std::optional<std::vector<std::string>> lines = ReadLines(m_file, &exists);
    if (!lines) {
        return Failure(errno, m_file);
    }
    if (!exists && !line) {
        return {}; // nothing stored, nothing to remove
    }
    std::vector<std::string> out;
    bool placed = false;
    for (const std::string& old : *lines) {
        if (LineKey(old, nullptr) != key) {
            out.push_back(old);
        } else if (line && !placed) {
            out.push_back(*line);
            placed = true;
        }
    }
    // The key was not in the file yet, so its line goes to the end.
    if (line && !placed) {
        out.push_back(*line);
    }
    // The header is written only with a new file; an existing one keeps its own comments, since
    // LineKey returns an empty key for them.
    std::string content = exists ? std::string() : std::string(kHeader);
    for (const std::string& l : out) {
        content += l;
        content += '\n';
    }

    // The system never reads a half-written file.
    const platform::FileWriteOutcome outcome = platform::WriteFileAtomically(m_file, content);
    if (!outcome.ok) {
        return Failure(outcome.error, m_file);
    }
    return {};
}

} // namespace ondara
