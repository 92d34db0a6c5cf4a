/*
 * Turns the argument list into one ToolCommandLine. Typographic quotes and dashes are made plain
 * before anything is compared, so a switch pasted from a formatted text still matches. The tests
 * then run in a fixed order: start switch, length, stop switch, and whatever is left becomes a
 * path. Each outcome returns at once, so the flags of two outcomes never mix.
 */
#include "automation/engine/tool_command_line.h"

#include "common/trace.h"

#include <algorithm>
#include <cstdio>

#include <strings.h>

namespace ondara {
namespace {

constexpr char kStartSwitch[] = "-START:";
constexpr char kStopSwitch[] = "-STOP";
// The array size counts the terminating NUL, so one is taken off: 7 characters.
constexpr std::size_t kStartLength = sizeof kStartSwitch - 1;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement is never scanned again and the
    // loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string WithoutQuotes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix, std::size_t length) {
    return text.size() >= length && ::strncasecmp(text.c_str(), prefix, length) == 0;
}

} // namespace

std::string PlainQuotesAndDashes(const std::string& text) {
    std::string plain = text;
    // UTF-8 first: its bytes include 0x93, 0x94 and 0x96, which the single-byte forms replace.
    ReplaceAll(plain, "\xE2\x80\x9C", "\"");
    ReplaceAll(plain, "\xE2\x80\x9D", "\"");
    ReplaceAll(plain, "\xE2\x80\x93", "-");
    ReplaceAll(plain, "\xE2\x80\x94", "-");
    for (char& c : plain) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0x93 || byte == 0x94) {
            c = '"';
        } else if (byte == 0x96 || byte == 0x97) {
            c = '-';
        }
    }
    return plain;
}

ToolCommandLine ParseToolCommandLine(const std::vector<std::string>& arguments) {
    ToolCommandLine line;
    if (arguments.empty()) {
        return line;
    }
    // Silent from here on: a start, a stop and a refused line all keep it, and only a plain path
    // clears it below.
    line.silent = true;
    std::vector<std::string> plain;
    for (const std::string& argument : arguments) {
        plain.push_back(PlainQuotesAndDashes(argument));
    }
    std::string text;
    for (const std::string& argument : plain) {
        // Joining with one space puts a path back together that was split at its spaces: "/a/My"
        // and "File" give "/a/My File". Empty leading arguments add no space.
        text += (text.empty() ? "" : " ") + argument;
    }
    if (text.size() >= kStartLength) {
        Trace(kTraceNetwork, "Automation Tool - Tiret: %x %x", static_cast<unsigned char>(text[0]),
              static_cast<unsigned char>(kStartSwitch[0]));
        // The remainder keeps the index inside the text: for exactly 7 characters it is 0, not 7.
        Trace(kTraceNetwork, "Automation Tool - Guillemet: %x %x",
              static_cast<unsigned char>(text[7 % text.size()]), 0x22u);
    }
    if (StartsWithNoCase(plain[0], kStartSwitch, kStartLength)) {
        // "-START:<path>" in one argument, or "-START:" followed by the path.
        std::string path = plain[0].substr(kStartLength);
        // With "-start:", "/a/My", "File" the first argument leaves nothing after its 7
        // characters, so the path begins without a space and becomes "/a/My File".
        for (std::size_t i = 1; i < plain.size(); ++i) {
            path += (path.empty() ? "" : " ") + plain[i];
        }
        line.path = WithoutQuotes(path);
        line.pathGiven = true;
        line.start = true;
        return line;
    }
    // "-STOP" has exactly 5 characters and passes. A shorter line returns with none of start,
    // pathGiven and stop set, so StartsWork is false.
    if (text.size() < 5) {
        char message[128];
        std::snprintf(message, sizeof message, "Parameter [%s] is invalid (size < 5 bytes)", text.c_str());
        MyReportEvent(message);
        Trace(kTraceGeneral, "%s", message);
        return line;
    }
    Trace(kTraceNetwork, "no START command line parameter found");
    Trace(kTraceNetwork, "Command line parameter found:[%s] (length:%d)", plain[0].substr(0, 5).c_str(),
          static_cast<int>(std::min<std::size_t>(plain[0].size(), 5)));
    // Only a whole argument is a switch: a path that begins with "-STOP" stays a path.
    if (plain.size() == 1 && ::strcasecmp(plain[0].c_str(), kStopSwitch) == 0) {
        Trace(kTraceNetwork, "STOP command line parameter found");
        line.stop = true;
        return line;
    }
    Trace(kTraceNetwork, "No matching");
    line.path = WithoutQuotes(text);
    line.pathGiven = true;
    line.start = false;
    line.silent = false;
    return line;
}

} // namespace ondara
