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

} // namespace ondara
