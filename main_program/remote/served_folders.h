#pragma once

// Which files file serving hands out: regular files inside the program's own folders and the
// folders the current context names for its export files and received-data files. Anything else
// (system files, /proc, /sys, a link out of a served folder) gets the negative answer.

#include "main_program/core/context_image.h"

#include <string>
#include <vector>

namespace ondara {

// The folders of the context's export files and received-data files (sender and receiver), as
// written; a bare file name stands for the current folder.
std::vector<std::string> ContextServedFolders(const ContextImage& image);

// The real path of an open file (links and ".." resolved), empty when unknown.
std::string RealPathOfOpenFile(int fd);

// The open file `fd` may be served: it lies inside one of `folders` once both are resolved, and
// it is not on a kernel pseudo file system. A folder that resolves to "/" serves nothing.
bool MayServeOpenFile(int fd, const std::vector<std::string>& folders);

} // namespace ondara
