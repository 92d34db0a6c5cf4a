/*
 * Judges a program file by the owner, mode and link count of descriptors it has opened, so that
 * what was checked is what the caller receives. OpenTrustedProgram first has PlaceRefusal walk
 * down from the root when asked, then checks the folder, then the file opened relative to that
 * folder's descriptor. The helpers answer with an empty string to accept, or with a phrase
 * starting with a verb that the caller sets behind the name of what was refused.
 */
#include "platform/trusted_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace ondara::platform {

namespace {

bool Trusted(uid_t uid, const TrustedOwners& owners) {
    return uid == 0 || (owners.also && uid == *owners.also);
}

// Who besides its trusted owner may change `st`; empty when nobody.
std::string OthersWhoMayWrite(const struct stat& st, const TrustedOwners& owners) {
    // The owner comes first because an owner can change the mode at will: with a foreign owner,
    // 0755 proves nothing.
    if (!Trusted(st.st_uid, owners)) {
        return "belongs to uid " + std::to_string(st.st_uid) + ", not to root" +
               (owners.also ? " or " + owners.alsoNamed : std::string());
    }
    if ((st.st_mode & S_IWOTH) != 0) {
        return "may be written by every user";
    }
    // The group's id is not looked at, so 0775 is refused even when the group is root's.
    if ((st.st_mode & S_IWGRP) != 0) {
        return "may be written by its group";
    }
    return {};
}

// Why another user could put something else in the place of `folder` ("" when nobody could): a
// folder above it that another user may write, unless it is a sticky one of a trusted owner and
// the entry on the way is a trusted owner's as well (nobody else may then rename or remove it).
std::string PlaceRefusal(const std::string& folder, const TrustedOwners& owners) {
    if (folder.empty() || folder.front() != '/') {
        return "is not a full path";
    }
    UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!at.Valid() || ::fstat(at.Get(), &above) != 0) {
        return std::string("cannot be followed: /: ") + std::strerror(errno);
    }
    std::string abovePath = "/";
    std::size_t start = 1;
    // Empty parts are skipped: "/opt//x/" gives "opt", "" and "x", and ends with start at 8, the
    // size.
    while (start < folder.size()) {
        std::size_t end = folder.find('/', start);
        end = end == std::string::npos ? folder.size() : end;
        const std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            continue;
        }
        // Opened relative to the folder just judged, so a rename higher up cannot divert the walk.
        // With O_DIRECTORY, a link fails here as ENOTDIR.
        UniqueFd next(::openat(at.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat entry {};
        const std::string entryPath = (abovePath == "/" ? std::string() : abovePath) + "/" + part;
        if (!next.Valid() || ::fstat(next.Get(), &entry) != 0) {
            return "cannot be followed: " + entryPath + ": " + std::strerror(errno);
        }
        // Judges the folder above, not the entry: for "/opt/x" that is "/" and "/opt". The last
        // folder is left to OpenTrustedProgram.
        const std::string others = OthersWhoMayWrite(above, owners);
        const bool heldBySticky =
            (above.st_mode & S_ISVTX) != 0 && Trusted(above.st_uid, owners) && Trusted(entry.st_uid, owners);
        // In a root-owned 1777 folder, an entry of root's passes and one of an untrusted uid 1000
        // is refused.
        if (!others.empty() && !heldBySticky) {
            return "lies in " + abovePath + ", which " + others;
        }
        at = std::move(next);
        above = entry;
        abovePath = entryPath;
    }
    return {};
}

} // namespace

UniqueFd OpenTrustedProgram(const std::string& folder, const std::string& name, const TrustedOwners& owners,
                            std::string& problem, bool placeToo) {
    const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
    if (placeToo) {
        if (const std::string refusal = PlaceRefusal(folder, owners); !refusal.empty()) {
            problem = path + ": its folder " + folder + " " + refusal;
            return UniqueFd();
        }
    }
    const UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    if (!folderFd.Valid() || ::fstat(folderFd.Get(), &folderStat) != 0) {
        problem = path + ": its folder " + folder + ": " + std::strerror(errno);
        return UniqueFd();
    }
    // No sticky exception here: a 1777 folder is refused as the program's own folder, since others
    // could add names beside it.
    if (const std::string others = OthersWhoMayWrite(folderStat, owners); !others.empty()) {
        problem = path + ": its folder " + folder + " " + others;
        return UniqueFd();
    }
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing, which lets the link test
    // below name the reason.
    UniqueFd program(::openat(folderFd.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!program.Valid() || ::fstat(program.Get(), &st) != 0) {
        problem = path + ": " + std::strerror(errno);
        return UniqueFd();
    }
    // The type is tested before the mode, as a link's own mode bits say nothing about its target.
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
