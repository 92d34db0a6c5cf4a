/*
 * Gives other local users copies of the build's programs and a login folder, and probes what a
 * process of theirs can do to a running one. In ProgramsForUsers the constructor makes the folder,
 * Copy fills a subfolder through CopyBuildProgram and then adds file capabilities if asked, and
 * CheckRunnableBy tries the result from a child switched to the user. Both classes keep the reason
 * of a failure in m_why for a test to skip with, and remember what they made so that cleanup
 * leaves other folders alone.
 */
#include "tests/support/user_programs.h"

#include "common/program_names.h"

#include "tests/support/test_env.h"
#include "tests/support/test_net.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/capability.h>
#include <optional>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ondara::test {
namespace {

namespace fs = std::filesystem;

// What the programs open beside themselves.
constexpr const char* kBesideFiles[] = {"Ondara V2 Vareveze User Guide.pdf",
                                        "Ondara V2 Vareveze User Guide.pages"};
// The main program's rights helper, which it starts from beside itself.
constexpr const char* kBesidePrograms[] = {kRightsHelperExecutable};

// The file capabilities a build as root grants (`setcap cap_net_bind_service,cap_net_raw,cap_setpcap+ep`).
bool GrantNetworkRights(const std::string& path) {
    vfs_cap_data data{};
    data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    // data[0] holds capabilities 0 to 31 as bits: numbers 10, 13 and 8 give 0x2500. The
    // inheritable set and data[1] stay zero, and the effective flag above makes the permitted ones
    // active as soon as the program is executed.
    data.data[0].permitted = (1u << CAP_NET_BIND_SERVICE) | (1u << CAP_NET_RAW) | (1u << CAP_SETPCAP);
    return ::setxattr(path.c_str(), "security.capability", &data, XATTR_CAPS_SZ_2, 0) == 0;
}

} // namespace

std::string CopyBuildProgram(const std::string& program, const std::string& folder) {
    std::error_code error;
    const fs::path source(program);
    const fs::path copy = fs::path(folder) / source.filename();
    if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error)) {
        return {};
    }
    fs::permissions(copy, fs::perms(0755), error);
    for (const char* name : kBesideFiles) {
        const fs::path beside = source.parent_path() / name;
        // A missing guide is skipped without failing the copy, unlike a missing rights helper
        // below.
        if (fs::exists(beside, error) &&
            fs::copy_file(beside, fs::path(folder) / name, fs::copy_options::overwrite_existing, error)) {
            fs::permissions(fs::path(folder) / name, fs::perms(0644), error);
        }
    }
    if (source.filename() == kMainProgramExecutable) {
        for (const char* name : kBesidePrograms) {
            const fs::path beside = source.parent_path() / name;
            if (!fs::copy_file(beside, fs::path(folder) / name, fs::copy_options::overwrite_existing,
                               error)) {
                return {};
            }
            fs::permissions(fs::path(folder) / name, fs::perms(0755), error);
        }
    }
    return copy.string();
}

ProgramsForUsers::ProgramsForUsers() {
    std::string path = "/tmp/ondara-programs-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place and makes the folder 0700, so it must
    // be opened before other users can enter it.
    if (::mkdtemp(path.data()) == nullptr || ::chmod(path.c_str(), 0755) != 0) {
        m_why = "no folder for copies of the programs below /tmp: " + std::string(std::strerror(errno));
        return;
    }
    m_folder = path;
}

ProgramsForUsers::~ProgramsForUsers() {
    std::error_code error;
    if (!m_folder.empty()) {
        fs::remove_all(m_folder, error);
    }
}

std::string ProgramsForUsers::Copy(const std::string& program, const std::string& place, bool networkRights) {
    if (m_folder.empty()) {
        return {};
    }
    const std::string folder = m_folder + "/" + place;
    std::error_code error;
    fs::create_directories(folder, error);
    fs::permissions(folder, fs::perms(0755), error);
    const std::string copy = CopyBuildProgram(program, folder);
    if (copy.empty()) {
        m_why = "the program " + program + " could not be copied to " + folder;
        return {};
    }
    // Comes after the copying, since the kernel drops a file's capabilities when its content is
    // written.
    if (networkRights && !GrantNetworkRights(copy)) {
        m_why = "no file capabilities for " + copy + ": " + std::strerror(errno);
        return {};
    }
    return copy;
}

std::string ProgramsForUsers::CheckRunnableBy(uid_t user, const std::string& copy) {
    const std::optional<int> runnable =
        RunAsUser(user, [&] { return ::access(copy.c_str(), X_OK) == 0 ? 0 : 1; });
    // An empty optional, when no child could be made as the user, counts as not runnable too.
    if (runnable != std::optional<int>(0)) {
        m_why = "user " + std::to_string(user) + " cannot run " + copy;
    }
    return m_why;
}

int ReachOf(uid_t user, pid_t pid) {
    std::vector<int> fds;
    // The numbers are listed before the switch to the user, who may not be allowed to read this
    // folder.
    for (const std::string& name : FolderNames("/proc/" + std::to_string(pid) + "/fd")) {
        fds.push_back(std::stoi(name));
    }
    const std::optional<int> reach = RunAsUser(user, [&] {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (process < 0 || fds.empty()) {
            return kReachFailed;
        }
        int found = 0;
        for (const int fd : fds) {
            const int taken = static_cast<int>(::syscall(SYS_pidfd_getfd, process, fd, 0));
            // Bits are or-ed, so repeats change nothing: one descriptor taken, five refused and a
            // successful attach give 1 | 2 | 4 = 7. Another error, such as EBADF for a descriptor
            // closed since the listing, adds nothing.
            found |= taken >= 0 ? kReachTook : errno == EPERM ? kReachRefused : 0;
        }
        // Seized, the process is not stopped; the probe's end lets it go.
        found |= ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 ? kReachTraced : 0;
        return found;
    });
    return reach.value_or(kReachFailed);
}

std::vector<pid_t> RightsHelpersOf(pid_t pid) {
    std::vector<pid_t> helpers;
    for (const pid_t child : ChildProcesses(pid)) {
        std::error_code error;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
        // A child that has forked but not yet executed the helper still shows its parent's program
        // here and is not counted.
        if (!error && exe.filename() == kRightsHelperExecutable) {
            helpers.push_back(child);
        }
    }
    return helpers;
}

LoginRuntimeFolder::LoginRuntimeFolder(uid_t user) : m_path("/run/user/" + std::to_string(user)) {
    struct stat info {};
    // lstat does not follow a link, so a link at this path fails the directory test. The mask
    // 07777 also covers the special bits: a sticky 01700 is refused.
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode) || info.st_uid != user || (info.st_mode & 07777) != 0700) {
            m_why = m_path + " exists and is not the user's alone";
        }
        return;
    }
    // Succeeds only when the folder was missing, so an existing /run/user is never marked for
    // removal.
    if (::mkdir("/run/user", 0755) == 0) {
        m_madeParent = true;
    }
    if (::mkdir(m_path.c_str(), 0700) != 0 || ::chown(m_path.c_str(), user, user) != 0) {
        m_why = m_path + " cannot be made: " + std::strerror(errno);
        return;
    }
    m_made = true;
}

LoginRuntimeFolder::~LoginRuntimeFolder() {
    Remove();
}

void LoginRuntimeFolder::Remove() {
    std::error_code error;
    if (m_made) {
        fs::remove_all(m_path, error);
        m_made = false;
    }
    // rmdir removes only an empty folder, so the user's folder goes first, and one that something
    // else has filled stays. The cleared flags make a second call, such as the destructor's, do
    // nothing.
    if (m_madeParent) {
        ::rmdir("/run/user");
        m_madeParent = false;
    }
}

} // namespace ondara::test
