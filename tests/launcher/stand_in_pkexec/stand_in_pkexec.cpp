// What pkexec does once the user is authorised, for tests that cannot answer polkit: installed
// set-user-id root as /usr/bin/pkexec in a mount namespace of the test's own, it runs its absolute program
// with its arguments as root, with PKEXEC_UID naming the caller, pkexec's fixed environment and root's home
// as its working folder.

#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fputs("pkexec (stand-in): an absolute program is needed\n", stderr);
        return 127;
    }
    const uid_t caller = ::getuid();
    if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0) {
        std::fputs("pkexec (stand-in): not installed set-user-id root\n", stderr);
        return 127;
    }
    const std::string uid = "PKEXEC_UID=" + std::to_string(caller);
    char* environment[] = {const_cast<char*>("SHELL=/bin/bash"),
                           const_cast<char*>("LOGNAME=root"),
                           const_cast<char*>("USER=root"),
                           const_cast<char*>("HOME=/root"),
                           const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin:/root/bin"),
                           const_cast<char*>(uid.c_str()),
                           nullptr};
    if (::chdir("/root") != 0) {
        std::perror("pkexec (stand-in): /root");
        return 127;
    }
    ::execve(argv[1], argv + 1, environment);
    std::perror("pkexec (stand-in): exec");
    return 127;
}
