#pragma once

// The folders a program started on a test's display lives in, made for one test and removed after.

#include "tests/support/test_env.h"
#include "tests/support/user_programs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ondara::test {

// The programs' own folders (HOME, settings, run-time sockets, traces), owned by the user they run as.
class ProgramHome final {
public:
    explicit ProgramHome(std::optional<uid_t> user = std::nullopt) {
        std::string path = "/tmp/ondara-x11-XXXXXX";
        if (::mkdtemp(path.data()) != nullptr) {
            m_path = path;
        }
        for (const char* sub : {"/home", "/config/Corvane", "/run", "/files", "/bin", "/programs"}) {
            std::filesystem::create_directories(m_path + sub);
        }
        std::filesystem::permissions(m_path + "/run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        if (user) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path)) {
                [[maybe_unused]] const int rc = ::chown(entry.path().c_str(), *user, *user);
            }
            [[maybe_unused]] const int rc = ::chown(m_path.c_str(), *user, *user);
        }
        m_user = user;
    }
    ~ProgramHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    std::string File(const std::string& name) const { return m_path + "/files/" + name; }
    std::string Profile() const { return m_path + "/config/Corvane/OndaraV2Darivovi.ini"; }
    std::string Trace() const { return m_path + "/files/trace.log"; }
    std::string Bin() const { return m_path + "/bin"; }
    std::string Home() const { return m_path + "/home"; }
    // The programs' instance space (XDG_RUNTIME_DIR).
    std::string Runtime() const { return m_path + "/run"; }
    // A copy of a program of the build with what it reads beside itself, without the file
    // capabilities a build as root grants: the user reaches it wherever the checkout lies.
    std::string CopyProgram(const std::string& path) const {
        const std::string copy = CopyBuildProgram(path, m_path + "/programs");
        if (m_user) {
            [[maybe_unused]] const int rc = ::chown(copy.c_str(), *m_user, *m_user);
        }
        return copy;
    }

    // Writes a file the programs may read and write.
    void Write(const std::string& path, const std::string& text, bool executable = false) const {
        WriteFile(path, text);
        Own(path, executable);
    }
    // Hands a file written by the test over to the programs' user.
    void Own(const std::string& path, bool executable = false) const {
        if (executable) {
            std::filesystem::permissions(
                path, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                          std::filesystem::perms::others_exec | std::filesystem::perms::group_read |
                          std::filesystem::perms::others_read);
        }
        if (m_user) {
            [[maybe_unused]] const int rc = ::chown(path.c_str(), *m_user, *m_user);
        }
    }

    std::vector<std::string> Environment(const std::string& path) const {
        return {"HOME=" + Home(), "XDG_CONFIG_HOME=" + m_path + "/config",
                "XDG_CONFIG_DIRS=" + m_path + "/config", "XDG_RUNTIME_DIR=" + Runtime(), "PATH=" + path};
    }

private:
    std::string m_path;
    std::optional<uid_t> m_user;
};

} // namespace ondara::test
