#include "common/prompt.h"

#include "common/trace.h"

#include <atomic>

namespace ondara {
namespace {

class SilentPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        Trace(kTraceGeneral, "%s: %s", request.title.c_str(), request.text.c_str());
        return FirstAnswer(request.buttons);
    }
};

SilentPrompt g_silent;
std::atomic<Prompt*> g_prompt{nullptr};

} // namespace

PromptAnswer FirstAnswer(PromptButtons buttons) {
    return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok
                                                                              : PromptAnswer::Yes;
}

Prompt& CurrentPrompt() {
    Prompt* p = g_prompt.load();
    return p != nullptr ? *p : g_silent;
}

void SetCurrentPrompt(Prompt* prompt) {
    g_prompt.store(prompt);
}

} // namespace ondara
