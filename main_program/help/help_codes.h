#pragma once

// The result codes of a help request and the message each one shows.

#include <string>

namespace ondara {

enum HelpCode : int {
    kHelpNoError = 0,
    kHelpParametersInvalid = 1, // the page index cannot be read
    kHelpKeyNotFound = 2,       // kept for its message; no step gives it
    kHelpFileNotFound = 3,      // the guide is not beside the program
    kHelpFileInvalid = 4,       // the guide is not the one the page index was made for
    kHelpIndexInvalid = 5,      // the page index has no valid page for the key
    kHelpViewerError = 6,       // the viewer cannot open the guide
    kHelpViewerMissing = 7,     // no viewer for the guide
};

inline constexpr char kHelpCaption[] = "Ondara V2 Vareveze - Help";

// The code's name as the program's table keeps it ("EHP_FILE_NOT_FOUND"); "UnKnown error" for
// any other code.
const char* HelpCodeName(int code);
// Codes 1 to 7 give string ids 11 to 17; anything else -1.
int HelpErrorStringId(int code);
// The text shown for a failed request; key fills the placeholder of string 15, and string 18
// names any other code.
std::string HelpErrorText(int code, const std::string& key);

} // namespace ondara
