#include "main_program/remote/file_transfer_texts.h"

#include "common/program_names.h"
#include "main_program/core/context_file.h"
#include "main_program/resources/strings.h"

namespace ondara {

void ShowFileTransferText(const std::string& text, PromptIcon icon) {
    CurrentPrompt().Show(PromptRequest{kProductTitle, text, icon, PromptButtons::Ok});
}

void ShowFileTransferBox(int stringId, PromptIcon icon) {
    ShowFileTransferText(LoadString(stringId), icon);
}

std::string ServedFoldersNote(const std::vector<std::string>& ownFolders) {
    std::string folders;
    for (const std::string& folder : ownFolders) {
        folders += "\"" + folder + "\", ";
    }
    return "Remote Ondara V2 PCs may download from this PC only the files in " + folders +
           "the folders of the context's export and received-data files, and the folders below them.";
}

} // namespace ondara
