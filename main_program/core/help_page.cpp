/*
 * Holds the process-wide pointer to the help viewer and forwards help keys to it.
 */
#include "main_program/core/help_page.h"

#include "common/trace.h"

namespace ondara {

namespace {
std::atomic<HelpPageService*> g_helpPageService{nullptr};
} // namespace

void SetHelpPageService(HelpPageService* service) {
    g_helpPageService.store(service);
}

bool ShowHelpPage(const std::string& key) {
    // Loaded once, so the test and the call use the same pointer.
    if (HelpPageService* service = g_helpPageService.load()) {
        return service->ShowHelpPage(key);
    }
    Trace(kTraceGeneral, "Ondr:No help viewer for %s", key.c_str());
    return false;
}

} // namespace ondara
