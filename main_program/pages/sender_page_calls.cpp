/*
 * Keeps the current sender page in an atomic pointer, so one thread can attach it while others
 * fetch it.
 */
#include "main_program/pages/sender_page_calls.h"

namespace ondara {

namespace {
SenderPageCalls g_noPage;
std::atomic<SenderPageCalls*> g_page{nullptr};
} // namespace

SenderPageCalls& CurrentSenderPage() {
    SenderPageCalls* page = g_page.load();
    return page != nullptr ? *page : g_noPage;
}

void SetSenderPage(SenderPageCalls* page) {
    g_page.store(page);
}

} // namespace ondara
