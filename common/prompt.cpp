/*
 * Keeps the process-wide list of installed prompts and the default answers for each set of
 * buttons. PromptScope changes the list under a lock and publishes its newest entry in an atomic,
 * which CurrentPrompt reads without the lock. The list holds bare pointers, so a prompt must
 * outlive its scope and any call still using it.
 */
#include "common/prompt.h"

#include "common/trace.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ondara {
namespace {

class UnwiredPrompt final : public Prompt {
public:
    PromptAnswer Show(const PromptRequest& request) override {
        Trace(kTraceGeneral, "No prompt installed for the box %s: %s", request.title.c_str(),
              request.text.c_str());
        return RefusingAnswer(request.buttons);
    }
};

UnwiredPrompt g_unwired;
std::mutex g_installedLock;
std::vector<Prompt*> g_installed; // oldest first
std::atomic<Prompt*> g_current{nullptr};

} // namespace

PromptAnswer FirstAnswer(PromptButtons buttons) {
    return buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel ? PromptAnswer::Ok
                                                                              : PromptAnswer::Yes;
}

PromptAnswer RefusingAnswer(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoYesAllNoAll:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
        break;
    }
    return PromptAnswer::Cancel;
}

bool OnlyButtonsAnswer(PromptButtons buttons) {
    return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoYesAllNoAll;
}

Prompt& CurrentPrompt() {
    Prompt* p = g_current.load();
    return p != nullptr ? *p : g_unwired;
}

PromptScope::PromptScope(Prompt& prompt) : m_prompt(&prompt) {
    std::lock_guard lock(g_installedLock);
    g_installed.push_back(m_prompt);
    g_current.store(m_prompt);
}

PromptScope::~PromptScope() {
    std::lock_guard lock(g_installedLock);
    // Searched from the newest end, so a prompt installed twice loses its latest entry first.
    const auto it = std::find(g_installed.rbegin(), g_installed.rend(), m_prompt);
    if (it != g_installed.rend()) {
        // A reverse iterator's base() is the element after the one it names, so next() is needed
        // to erase the right one.
        g_installed.erase(std::next(it).base());
    }
    g_current.store(g_installed.empty() ? nullptr : g_installed.back());
}

} // namespace ondara
