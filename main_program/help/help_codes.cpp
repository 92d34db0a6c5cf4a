/*
 * Turns the result code of a help request into its name and its message. Codes with a string of
 * their own use that string; the others share a general one, filled with the code's name.
 */
#include "main_program/help/help_codes.h"

#include "main_program/resources/strings.h"

namespace ondara {

namespace {

// The position in this table is the code, so the order must follow HelpCode.
constexpr const char* kNames[] = {
    "EHP_NO_ERROR",       "EHP_REGISTRY_ENTRY_INVALID", "EHP_REGISTRY_KEY_NOT_FOUND",
    "EHP_FILE_NOT_FOUND", "EHP_FILE_INVALID",           "EHP_INDEX_INVALID",
    "EHP_ACROREAD_ERROR", "EHP_ACROREAD_NOTINSTALLED",
};

constexpr int kStringUnknownHelpError = 18;
constexpr int kStringHelpIndexInvalid = 15;

} // namespace

const char* HelpCodeName(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kNames))) {
        return "UnKnown error";
    }
    return kNames[code];
}

int HelpErrorStringId(int code) {
    // Code 5 gives 15, the one string that takes the key.
    return code >= 1 && code <= 7 ? 10 + code : -1;
}

std::string HelpErrorText(int code, const std::string& key) {
    const int id = HelpErrorStringId(code);
    if (id == kStringHelpIndexInvalid) {
        return FormatText(LoadString(id), key.c_str());
    }
    if (id > 0) {
        return LoadString(id);
    }
    return FormatText(LoadString(kStringUnknownHelpError), HelpCodeName(code));
}

} // namespace ondara
