#include "main_program/main_window/box_prompt.h"

#include "common/widgets/message_box_prompt.h"
#include "main_program/main_window/ipv6_packet_size_dialog.h"

#include <QString>

namespace ondara {

namespace {

PromptAnswer RunBox(const PromptRequest& request) {
    if (request.buttons == PromptButtons::YesNoYesAllNoAll) {
        // The several-rows question has its own dialog with "Yes All" and "No All".
        IPv6PacketSizeDialog dialog(QString::fromStdString(request.title),
                                    QString::fromStdString(request.text));
        dialog.exec();
        return dialog.Answer();
    }
    return RunMessageBox(request);
}

} // namespace

PromptAnswer BoxPrompt::Show(const PromptRequest& request) {
    return ShowPromptBox(request, m_silent.load(), RunBox);
}

} // namespace ondara
