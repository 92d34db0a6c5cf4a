#pragma once

#include "platform/network_rights.h"

#include <optional>
#include <string>
#include <vector>

namespace ondara::test {

// The private folder of this test process: HOME, the XDG folders and the working directory
// all point below it, so no test reads or writes the real user's settings or sockets.
const std::string& ProcessTempDir();

// Creates the process folder and points the environment at it. Called once from main(). With
// ONDARA_TEST_OWN_NETWORK set (tests that start the program), the process also takes a network
// of its own, or the machine's lock of the program's default ports where it cannot.
void IsolateProcessEnvironment();

// A fresh, empty folder below the process folder, removed with its content on destruction.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets (or unsets, with nullopt) one environment variable for the lifetime of the object.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The test process's own network rights (the plain calls), for whatever binds or opens raw
// sockets in it; never destroyed, so a thread let go may still reach it.
platform::NetworkRights& OwnRights();

// Runs ip (iproute2) with the arguments; true when it succeeded.
bool RunIp(std::vector<std::string> args);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

} // namespace ondara::test
