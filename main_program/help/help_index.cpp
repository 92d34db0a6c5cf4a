/*
 * Writes and reads the page index as lines of name=value and finds the guide page for a help key.
 * FormatHelpIndex and ParseHelpIndex are the two directions of the text form. GetHelpPage joins
 * the steps: it parses the index, compares the guide's fingerprint with the recorded one and only
 * then looks up the key, so a page is given only for the guide the index was made from.
 */
#include "main_program/help/help_index.h"

#include "common/trace.h"
#include "main_program/help/help_codes.h"
#include "main_program/help/help_keys.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace ondara {

namespace {

constexpr char kIndexHeader[] = "# Ondara V2 Vareveze User Guide: page of each help key";
// A guide is a few hundred kilobytes; anything far larger is not ours.
constexpr qint64 kGuideSizeLimit = 64 * 1024 * 1024;

// Takes one to six digits without sign or space, so the value stays at or below 999999 and cannot
// overflow an int. Zero passes; callers that need a positive number check for it.
std::optional<int> PositiveNumber(std::string_view text) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int v = 0;
    for (char c : text) {
        v = v * 10 + (c - '0');
    }
    return v;
}

// The unsigned char parameter matters: toupper is undefined for negative char values.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// An empty folder gives the bare file name, which is relative to the current directory. "/opt" and
// "/opt/" give the same path.
std::string Join(const std::string& folder, const char* file) {
    if (folder.empty()) {
        return file;
    }
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

} // namespace

std::string GuidePath(const std::string& folder) {
    return Join(folder, kHelpFileName);
}

std::string IndexPath(const std::string& folder) {
    return Join(folder, kHelpIndexFileName);
}

std::string FormatHelpIndex(const HelpIndex& index) {
    std::string out = std::string(kIndexHeader) + "\n";
    out += "Guide=" + index.guide + "\n";
    out += "Fingerprint=" + index.fingerprint + "\n";
    out += "Pages=" + std::to_string(index.pages) + "\n";
    for (const auto& [key, page] : index.keyPages) {
        out += key + "=" + std::to_string(page) + "\n";
    }
    return out;
}

std::optional<HelpIndex> ParseHelpIndex(std::string_view text) {
    HelpIndex index;
    bool pagesSeen = false;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of a CRLF line ending, which would otherwise make the numbers
        // and the fingerprint invalid.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a value may hold another one but a name may not.
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            return std::nullopt;
        }
        const std::string name = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (name == "Guide") {
            index.guide = value;
        } else if (name == "Fingerprint") {
            // Only lower-case hex is accepted, because GetHelpPage compares this text directly
            // with the lower-case result of FileFingerprint.
            if (value.size() != 64 || !std::all_of(value.begin(), value.end(), [](char c) {
                    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                })) {
                return std::nullopt;
            }
            index.fingerprint = value;
        } else if (name == "Pages") {
            const auto pages = PositiveNumber(value);
            if (!pages || *pages == 0) {
                return std::nullopt;
            }
            index.pages = *pages;
            pagesSeen = true;
        } else {
            // Any other name counts as a help key, and a repeated key takes its last page. The
            // page is not held against the page count here, since the Pages line may come later;
            // PageOfKey does that.
            const auto page = PositiveNumber(value);
            if (!page) {
                return std::nullopt;
            }
            index.keyPages[Upper(name)] = *page;
        }
    }
    if (index.fingerprint.empty() || !pagesSeen) {
        return std::nullopt;
    }
    return index;
}

std::string FileFingerprint(const std::string& path) {
    QFile file(QString::fromStdString(path));
    const QFileInfo info(file);
    // The size limit is tested before the file is opened, so an oversized file is never read.
    if (!info.isFile() || info.size() > kGuideSizeLimit || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex().toStdString();
}

// Only the sought key is raised to upper case, so the index must hold upper-case keys, as
// ParseHelpIndex leaves them. In a guide of 40 pages, a key on page 0 or 41 gives nothing.
std::optional<int> PageOfKey(const HelpIndex& index, const std::string& key) {
    const auto it = index.keyPages.find(Upper(key));
    if (it == index.keyPages.end() || it->second < 1 || it->second > index.pages) {
        return std::nullopt;
    }
    return it->second;
}

int CheckHelpReady(const std::string& folder) {
    const std::string path = GuidePath(folder);
    Trace(kTraceGeneral, "CheckHelpReady() %s", path.c_str());
    return QFileInfo(QString::fromStdString(path)).isFile() ? kHelpNoError : kHelpFileNotFound;
}

HelpPageLookup GetHelpPage(const std::string& folder, const std::string& key) {
    HelpPageLookup lookup;
    lookup.guidePath = GuidePath(folder);
    // Returns a copy of lookup with the code set; the guide's path is already filled in, and page
    // is still 0.
    const auto fail = [&lookup](int code) {
        Trace(kTraceGeneral, "GetHelpPage() failed cause %d", code);
        lookup.code = code;
        return lookup;
    };

    QFile indexFile(QString::fromStdString(IndexPath(folder)));
    // A missing index has size 0, passes the size test and then fails to open, which gives the
    // same code.
    if (QFileInfo(indexFile).size() > 1024 * 1024 || !indexFile.open(QIODevice::ReadOnly)) {
        return fail(kHelpParametersInvalid);
    }
    const std::optional<HelpIndex> index = ParseHelpIndex(indexFile.readAll().toStdString());
    if (!index) {
        return fail(kHelpParametersInvalid);
    }
    // Tested apart from the fingerprint, which is empty for a missing guide too and would report
    // it as an invalid one.
    if (!QFileInfo(QString::fromStdString(lookup.guidePath)).isFile()) {
        return fail(kHelpFileNotFound);
    }
    const std::string fingerprint = FileFingerprint(lookup.guidePath);
    // A guide that cannot be read gives an empty fingerprint, which never matches, since a parsed
    // index holds 64 digits.
    if (fingerprint != index->fingerprint) {
        Trace(kTraceGeneral, "File fingerprint '%s' index '%s'", fingerprint.c_str(),
              index->fingerprint.c_str());
        return fail(kHelpFileInvalid);
    }
    const std::optional<int> page = PageOfKey(*index, key);
    if (!page) {
        return fail(kHelpIndexInvalid);
    }
    lookup.page = *page;
    Trace(kTraceThreads, "File '%s' Page %d", lookup.guidePath.c_str(), lookup.page);
    return lookup;
}

} // namespace ondara
