/*
 * Joins two views of /proc by socket inode: the links in the process's fd folder give the inodes
 * it holds, and the IPv4 and IPv6 tables give the inode, state and local port of TCP sockets. If
 * the fd folder can't be opened, as for a process that is gone, no inode is found and the answer
 * is false.
 */
#pragma once

// Which TCP ports one process listens on, read from /proc: a port held by another program of the
// machine does not count.

#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace ondara::test {

inline bool ProcessListensOn(pid_t pid, int port) {
    std::set<std::string> inodes;
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = ::opendir(fdFolder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            char target[128];
            const std::string link = fdFolder + "/" + e->d_name;
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            // In socket:[12345] 8 characters precede the number and one bracket follows, hence n -
            // 9 digits.
            if (n > 9 && std::string(target, 8) == "socket:[") {
                inodes.insert(std::string(target + 8, static_cast<std::size_t>(n) - 9));
            }
        }
        ::closedir(d);
    }
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // titles
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            const std::size_t colon = local.rfind(':');
            // 0A is the LISTEN state, and the port is in hexadecimal: 0100007F:1F90 gives 8080.
            if (state == "0A" && colon != std::string::npos && inodes.count(inode) != 0 &&
                std::stoi(local.substr(colon + 1), nullptr, 16) == port) {
                return true;
            }
        }
    }
    return false;
}

} // namespace ondara::test
