#pragma once

// Which files file serving hands out: regular files inside the program's own folders and the
// folders the current context names for its export files and received-data files. Anything else
// (system files, /proc, /sys, a link out of a served folder) gets the negative answer. A served
// folder is the folder the one resolver reaches (platform/user_file.h): one behind another user's
// link in a sticky, world-writable folder serves nothing. A file found in a shared folder (sticky,
// writable by others than its owner) is served only under its single name: a second name there
// may be anyone's link to a file they may not read themselves.

#include "main_program/core/context_image.h"

#include <string>
#include <vector>

namespace ondara {

// The folders of the context's export files and received-data files (sender and receiver), as
// written; a bare file name stands for the current folder.
std::vector<std::string> ContextServedFolders(const ContextImage& image);

// The file open as `file`, found in the folder `folder` (a descriptor), may be served: it has a
// single name where that counts (platform::CheckSingleName), and that folder is one of `folders` or
// lies below one, compared by device and inode from `folder` up to the root. A folder that
// resolves to "/" serves nothing.
bool MayServeFileIn(int folder, int file, const std::vector<std::string>& folders);

} // namespace ondara
