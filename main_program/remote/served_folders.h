#pragma once

// Which files file serving hands out: regular files inside the program's own folders (and the
// folders below them), and exactly the files the current context names for its exports and
// received data, nothing beside or below them. Anything else (system files, /proc, /sys, a link
// out of an own folder) gets the negative answer. Each is taken as the one resolver reaches it
// (platform/user_file.h) and compared by device and inode: a request reaching a named file by
// another path of the user's (a link, a "..") gets that file; one behind another user's link in a
// sticky, world-writable folder gets nothing. A file found in a shared folder (sticky, writable by
// others than its owner) is served only under its single name: a second name there may be
// anyone's link to a file they may not read themselves.

#include "main_program/core/context_image.h"

#include <string>
#include <vector>

namespace ondara {

// What is served besides the system's refusals.
struct ServedFiles {
    // Served with every folder below them; one that resolves to "/" serves nothing.
    std::vector<std::string> ownFolders;
    // Served alone; a relative name is taken from the working folder as each request comes. A name
    // lying in "/", or a second name in a folder others may write, names nothing.
    std::vector<std::string> files;
};

// The context's export files and received-data files (sender and receiver rows), enabled or not,
// as written, each once.
std::vector<std::string> ContextServedFiles(const ContextImage& image);

// The file open as `file`, found in the folder `folder` (a descriptor), may be served: it has a
// single name where that counts (platform::CheckSingleName), and it is one of `served.files`, or
// `folder` is one of `served.ownFolders` or lies below one (walking up by ".." to the root).
// One resolve per named file and own folder; no folder is listed.
bool MayServeFileIn(int folder, int file, const ServedFiles& served);

} // namespace ondara
