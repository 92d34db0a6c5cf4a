#pragma once

// Runs a python3-impacket script as a standard DCE/RPC client, always under a hard timeout
// (impacket can block forever on a half-closed socket).

#include "tests/support/test_env.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace ondara::test {

inline bool ImpacketAvailable() {
    return std::system("timeout 20 /usr/bin/python3 -c 'import impacket.dcerpc.v5.rpcrt' >/dev/null 2>&1") ==
           0;
}

// Writes `script` to a temporary file, runs it with `arguments` and returns what it printed.
inline std::string RunImpacket(const std::string& script, const std::string& arguments) {
    TempDir dir;
    const std::string path = dir.file("client.py");
    WriteFile(path, script);
    const std::string command = "timeout 20 /usr/bin/python3 " + path + " " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

} // namespace ondara::test
