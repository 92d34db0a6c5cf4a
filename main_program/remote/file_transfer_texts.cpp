/*
 * Shows the file-transfer boxes and words the note on what this PC serves. Both box functions end
 * in the current prompt, one taking finished text and the other a string id. The note is assembled
 * from two independent parts, the program's own folders and the context's files, and either may be
 * absent.
 */
#include "main_program/remote/file_transfer_texts.h"

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "main_program/resources/strings.h"

#include <algorithm>

namespace ondara {

void ShowFileTransferText(const std::string& text, PromptIcon icon) {
    CurrentPrompt().Show(PromptRequest{kProductTitle, text, icon, PromptButtons::Ok});
}

void ShowFileTransferBox(int stringId, PromptIcon icon) {
    ShowFileTransferText(LoadString(stringId), icon);
}

namespace {

// The context's files are listed while the dialog has room for them: a few, each on one line of
// its narrowest note.
constexpr std::size_t kListedFilesMost = 3;
// Compared with the name as shown, working folder included, and counted in bytes.
constexpr std::size_t kListedNameLongest = 64;

// The names in quotes, the last joined by `last`.
std::string Quoted(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name gets no separator, so a single name never uses `last`. Three names with "
        // and " give "a", "b" and "c".
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + ("\"" + names[i] + "\"");
    }
    return text;
}

// The name must not be empty, since front() needs a character. With the folder "/srv", "out.txt"
// becomes "/srv/out.txt"; a folder that already ends in a slash, such as "/", gets no second one.
// Without a known folder the name stays relative.
std::string AsServed(const std::string& name, const std::string& workingFolder) {
    if (name.front() == '/' || workingFolder.empty()) {
        return name;
    }
    return workingFolder + (workingFolder.back() == '/' ? "" : "/") + name;
}

} // namespace

std::string ServedFilesNote(const std::vector<std::string>& ownFolders,
                            const std::vector<std::string>& contextFiles, const std::string& workingFolder) {
    std::vector<std::string> shown;
    for (const std::string& name : contextFiles) {
        shown.push_back(AsServed(name, workingFolder));
    }
    std::string own;
    if (!ownFolders.empty()) {
        // ", " also joins the last folder, because an "and" follows directly for the folders below
        // them.
        own = "the files in " + Quoted(ownFolders, ", ") + " and the folders below " +
              (ownFolders.size() == 1 ? "it" : "them");
    }
    // No context file leaves two wordings: nothing may be downloaded at all, or only what lies in
    // the program's own folders.
    if (shown.empty()) {
        const std::string none = "The current context names no export or received-data file.";
        return own.empty() ? "Remote Ondara V2 PCs may download no file from this PC. " + none
                           : "Remote Ondara V2 PCs may download from this PC only " + own + ". " + none +
                                 " Nothing else is served.";
    }
    // One name over the limit is enough to drop the whole list: three names of 64 bytes are
    // listed, but four short ones, or a single one of 65, are described in words.
    const bool room = shown.size() <= kListedFilesMost &&
                      std::all_of(shown.begin(), shown.end(),
                                  [](const std::string& name) { return name.size() <= kListedNameLongest; });
    const std::string named =
        room ? "the files the current context names, enabled or not: " + Quoted(shown, " and ")
             : "the export and received-data files the context names, enabled or not";
    return "Remote Ondara V2 PCs may download from this PC only " + (own.empty() ? "" : own + ", and ") +
           named + ". Nothing else beside them is served.";
}

} // namespace ondara
