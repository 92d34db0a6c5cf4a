#include "tests/support/test_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace ondara::test {
namespace {
std::string g_processDir;

std::string MakeTempDir(const std::string& parent) {
    std::string templ = parent + "/ondara-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed below " + parent);
    }
    return templ;
}

void RemoveProcessDir() {
    std::error_code ec;
    if (!g_processDir.empty() && std::getenv("ONDARA_KEEP_TEST_DIRS") == nullptr) {
        std::filesystem::remove_all(g_processDir, ec);
    }
}
} // namespace

const std::string& ProcessTempDir() {
    return g_processDir;
}

void IsolateProcessEnvironment() {
    if (!g_processDir.empty()) {
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    g_processDir = MakeTempDir(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    for (const char* sub : {"/home", "/config", "/xdg", "/run", "/work"}) {
        std::filesystem::create_directories(g_processDir + sub);
    }
    std::filesystem::permissions(g_processDir + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("HOME", (g_processDir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_processDir + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (g_processDir + "/xdg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_processDir + "/run").c_str(), 1);
    if (chdir((g_processDir + "/work").c_str()) != 0) {
        throw std::runtime_error("chdir to the test folder failed");
    }
    std::atexit(RemoveProcessDir);
}

TempDir::TempDir() : m_path(MakeTempDir(g_processDir.empty() ? "/tmp" : g_processDir)) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_old = old;
    }
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_old) {
        setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ondara::test
