#pragma once

// The main program's string table: every user text looked up by its id.

#include <string>

namespace ondara {

// The text of a string id; an unknown id gives an empty text.
const char* LoadString(int id);
// printf-style formatting of a string-table text (or any format) into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ondara
