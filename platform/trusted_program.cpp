#include "platform/trusted_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace ondara::platform {

namespace {

// Who besides its trusted owner may change `st`; empty when nobody.
std::string OthersWhoMayWrite(const struct stat& st, const TrustedOwners& owners) {
    if (st.st_uid != 0 && !(owners.also && st.st_uid == *owners.also)) {
        return "belongs to uid " + std::to_string(st.st_uid) + ", not to root" +
               (owners.also ? " or " + owners.alsoNamed : std::string());
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return "may be written by every user";
    }
    if ((st.st_mode & S_IWGRP) != 0) {
        return "may be written by its group";
    }
    return {};
}

} // namespace

UniqueFd OpenTrustedProgram(const std::string& folder, const std::string& name, const TrustedOwners& owners,
                            std::string& problem) {
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
    const UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    if (!folderFd.Valid() || ::fstat(folderFd.Get(), &folderStat) != 0) {
        problem = path + ": its folder " + folder + ": " + std::strerror(errno);
        return UniqueFd();
    }
    if (const std::string others = OthersWhoMayWrite(folderStat, owners); !others.empty()) {
        problem = path + ": its folder " + folder + " " + others;
        return UniqueFd();
    }
    UniqueFd program(::openat(folderFd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!program.Valid() || ::fstat(program.Get(), &st) != 0) {
        problem = path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    std::string refusal;
    if (S_ISLNK(st.st_mode)) {
        refusal = "it is a symbolic link";
    } else if (!S_ISREG(st.st_mode)) {
        refusal = "it is not a regular file";
    } else if (st.st_nlink != 1) {
        refusal = "it has " + std::to_string(st.st_nlink) + " names";
    } else if (const std::string others = OthersWhoMayWrite(st, owners); !others.empty()) {
        refusal = "it " + others;
    }
    if (!refusal.empty()) {
        problem = path + ": " + refusal;
        return UniqueFd();
    }
    return program;
}

} // namespace ondara::platform
