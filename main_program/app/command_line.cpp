/*
 * Sorts the argument list into start flags in two passes. ParseCommandLine first makes each
 * argument plain and files it either as a switch in a local Found record or as a plain word, then
 * it derives the CommandLineFlags from that record. The context path is the exception: TakeContext
 * writes it straight into the flags during the first pass. Plain words count only when no known
 * switch was seen, and then they are read as one context path; otherwise they are traced and
 * dropped.
 */
#include "main_program/app/command_line.h"

#include "common/trace.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace ondara {

namespace {

constexpr std::string_view kContextSwitch = "-CONTEXT:";

enum class Switch { None, Sender, All, Automatic, Stop, Unload, Receiver, FromAutomation };

// What the first pass saw. `any` is set by each known switch, even by a "-CONTEXT:" whose path was
// refused, while `context` needs an accepted path. An unknown switch sets `unknown` but not `any`.
struct Found {
    std::array<bool, kStartSwitchCount> senders{};
    bool all = false;
    bool automatic = false;
    bool stop = false;
    bool unload = false;
    bool receiver = false;
    bool fromAutomation = false;
    bool context = false;
    bool any = false;
    bool unknown = false; // an unknown switch
};

// "-S01" .. "-S16": the connection index, else -1.
int SenderSwitchIndex(std::string_view arg) {
    // The length is tested first, which keeps the four index accesses in range. "-S1" and "-S001"
    // fail here.
    if (arg.size() != 4 || arg[0] != '-' || arg[1] != 'S' || arg[2] < '0' || arg[2] > '9' || arg[3] < '0' ||
        arg[3] > '9') {
        return -1;
    }
    // "-S16" gives 1 * 10 + 6 = 16 and so index 15. "-S00" and "-S17" have the right form but fall
    // outside the range, and the caller then treats them as unknown switches.
    const int n = (arg[2] - '0') * 10 + (arg[3] - '0');
    return n >= 1 && n <= kStartSwitchCount ? n - 1 : -1;
}

// Quotes go wherever they stand, not only at the ends: "/a b"/c becomes /a b/c.
void StripQuotes(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
}

// On false the flags stay untouched, so a path accepted from an earlier "-CONTEXT:" survives a
// later empty or overlong one.
bool TakeContext(std::string value, CommandLineFlags& flags) {
    StripQuotes(value);
    Trace(kTraceGeneral, "Context File: %s", value.c_str());
    if (value.empty()) {
        return false;
    }
    // The limit counts bytes, not characters: 4095 pass, 4096 are refused.
    if (value.size() > kMaxContextPath) {
        Trace(kTraceGeneral, "Ondr:Context path too long (%zu bytes), ignored", value.size());
        return false;
    }
    flags.startContextPath = std::move(value);
    return true;
}

// A name that is there for the user: a file the context load would open, or one the link rules
// refuse, which the load then reports rather than another word being taken for it.
bool IsFile(const std::string& path) {
    const int error = platform::CheckUserFile(path);
    return error == 0 || error == EACCES;
}

// An unquoted path with blanks arrives split into words: they are joined again with single
// blanks. When that names no file but one word alone does, the word is the path.
std::string JoinedPath(std::vector<std::string> words) {
    // The words "/data/my" and "file.ctx" become "/data/my file.ctx". The number of blanks between
    // them is lost before the program sees them, so a name with two blanks in a row is not
    // rebuilt.
    std::string joined;
    for (std::string& word : words) {
        StripQuotes(word);
        joined += (joined.empty() ? "" : " ") + word;
    }
    if (!IsFile(joined)) {
        // The first word that names a file wins. If none does, the joined text is returned
        // although it names no file either.
        for (const std::string& word : words) {
            if (IsFile(word)) {
                Trace(kTraceGeneral, "Ondr:No file [%s] from %zu arguments: the file [%s] is taken",
                      joined.c_str(), words.size(), word.c_str());
                return word;
            }
        }
    }
    Trace(kTraceGeneral, "Ondr:%zu arguments without a switch joined into the path [%s]", words.size(),
          joined.c_str());
    return joined;
}

} // namespace

bool CommandLineFlags::AnySenderSwitch() const {
    return std::any_of(startSenderSwitches.begin(), startSenderSwitches.end(), [](bool b) { return b; });
}

std::string NormaliseArgument(const std::string& argument) {
    static constexpr struct {
        std::string_view from;
        char to;
    } kUtf8[] = {{"\xE2\x80\x9C", '"'}, {"\xE2\x80\x9D", '"'}, {"\xE2\x80\x93", '-'}, {"\xE2\x80\x94", '-'}};
    std::string out;
    out.reserve(argument.size());
    for (std::size_t i = 0; i < argument.size();) {
        bool replaced = false;
        for (const auto& r : kUtf8) {
            // The three-byte sequences are tried before the single bytes: an en dash ends in 0x93,
            // which would turn into a quote if its bytes were looked at one by one. Near the end
            // substr yields a shorter piece, which simply does not match.
            if (std::string_view(argument).substr(i, r.from.size()) == r.from) {
                out.push_back(r.to);
                i += r.from.size();
                replaced = true;
                break;
            }
        }
        if (replaced) {
            continue;
        }
        // Where plain char is signed, the byte 0x93 would be negative and never equal the
        // constants below.
        const auto byte = static_cast<unsigned char>(argument[i]);
        // A lone Windows-1252 byte: 0x93/0x94 quotes, 0x96/0x97 dashes.
        if (byte == 0x93 || byte == 0x94) {
            out.push_back('"');
        } else if (byte == 0x96 || byte == 0x97) {
            out.push_back('-');
        } else {
            out.push_back(argument[i]);
        }
        ++i;
    }
    return out;
}

CommandLineFlags ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineFlags flags;
    Found found;
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string arg = NormaliseArgument(arguments[i]);
        if (arg.empty()) {
            continue;
        }
        // This switch carries its value in the same argument, so only its beginning is compared;
        // the others must match whole, letter case included.
        if (arg.rfind(kContextSwitch, 0) == 0) {
            found.any = true;
            std::string value = arg.substr(kContextSwitch.size());
            // With a blank after the colon the value is the next argument, whatever it looks like:
            // "-CONTEXT: -STOP" takes "-STOP" as the path. Advancing i keeps the loop from reading
            // it a second time.
            if (value.empty() && i + 1 < arguments.size()) {
                value = NormaliseArgument(arguments[++i]);
            }
            // TakeContext has to stand left of the ||. On the right it would be skipped after a
            // first success, and the last accepted path would no longer win.
            found.context = TakeContext(std::move(value), flags) || found.context;
            continue;
        }
        if (const int n = SenderSwitchIndex(arg); n >= 0) {
            found.senders[static_cast<std::size_t>(n)] = true;
        } else if (arg == "-SALL") {
            found.all = true;
        } else if (arg == "-SAUTOMATIC") {
            found.automatic = true;
        } else if (arg == "-STOP") {
            found.stop = true;
        } else if (arg == "-UNLOAD") {
            found.unload = true;
        } else if (arg == "-R") {
            found.receiver = true;
        } else if (arg == "-FROMAUTOMATION") {
            found.fromAutomation = true;
        } else if (arg[0] == '-') {
            Trace(kTraceGeneral, "Ondr:Unknown switch [%s] ignored", arg.c_str());
            found.unknown = true;
            // Leaving before `any` is set means that an unknown switch next to one plain path
            // still lets that path load.
            continue;
        } else {
            plain.push_back(arg);
            continue;
        }
        found.any = true;
    }

    if (!found.any) {
        std::string path;
        // One word is taken even beside an unknown switch; several are joined only when there was
        // none.
        if (plain.size() == 1) {
            path = plain.front();
            StripQuotes(path);
        } else if (plain.size() > 1 && !found.unknown) {
            path = JoinedPath(plain);
        } else if (plain.size() > 1) {
            Trace(kTraceGeneral, "Ondr:%zu arguments without a switch ignored", plain.size());
        }
        // The path can be empty here, as after stripping an argument made of quotes alone. An
        // empty or overlong path leaves the flags at their defaults, as if nothing had been given.
        if (!path.empty() && path.size() <= kMaxContextPath) {
            flags.commandLineContext = std::move(path);
            flags.startRequest = true;
        }
        return flags;
    }

    for (const std::string& p : plain) {
        Trace(kTraceGeneral, "Ondr:Argument [%s] ignored", p.c_str());
    }
    // Each known switch makes the start quiet, but only an accepted context or a sender switch
    // makes it a start request. "-R" alone is therefore quiet without being a request.
    flags.quietStart = true;
    if (found.context) {
        flags.startRequest = true;
    }
    // Applied in table order: -SAUTOMATIC wins over -SALL, and -SALL over single connections.
    for (int n = 0; n < kStartSwitchCount; ++n) {
        if (found.senders[static_cast<std::size_t>(n)]) {
            flags.startSenderSwitches[static_cast<std::size_t>(n)] = true;
            flags.startRequest = true;
        }
    }
    if (found.all) {
        flags.startSenderSwitches.fill(true);
        flags.startAutomaticSwitch = false;
        flags.startRequest = true;
    }
    // Has to come after the two steps above: with "-S03 -SALL -SAUTOMATIC" index 2 is set, then
    // all 16, and this clears them again.
    if (found.automatic) {
        flags.startAutomaticSwitch = true;
        flags.startSenderSwitches.fill(false);
        flags.startRequest = true;
    }
    flags.stopSwitch = found.stop;
    flags.unloadSwitch = found.unload;
    flags.startReceiverSwitch = found.receiver;
    flags.fromAutomationSwitch = found.fromAutomation;
    return flags;
}

} // namespace ondara
