#pragma once

// The page index of the user guide: which page explains each help key, and the fingerprint of the
// guide it was made for. The guide's generator writes it beside the guide; a help request reads
// it. No window here.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

struct HelpIndex {
    std::string guide;       // the guide's file name
    std::string fingerprint; // SHA-256 of the guide, lower-case hex
    int pages = 0;
    std::map<std::string, int> keyPages; // help key -> page, 1-based
};

std::string FormatHelpIndex(const HelpIndex& index);
// Nothing for a text that is not a complete index (a line it does not know, a page that is not a
// number, no fingerprint or page count).
std::optional<HelpIndex> ParseHelpIndex(std::string_view text);

// The fingerprint of a file's bytes; empty when the file cannot be read.
std::string FileFingerprint(const std::string& path);

// The page of a help key, found without case as registry value names were. Nothing when the key
// is missing or its page is not one of the guide's.
std::optional<int> PageOfKey(const HelpIndex& index, const std::string& key);

// The two steps of a help request before the viewer: the guide is beside the program (0, else
// 3), then the index is readable (else 1), the guide is there (else 3) and is the one the index
// was made for (else 4), and the key has a page (else 5).
int CheckHelpReady(const std::string& folder);
struct HelpPageLookup {
    int code = 0;
    int page = 0;
    std::string guidePath;
};
HelpPageLookup GetHelpPage(const std::string& folder, const std::string& key);

std::string GuidePath(const std::string& folder);
std::string IndexPath(const std::string& folder);

} // namespace ondara
