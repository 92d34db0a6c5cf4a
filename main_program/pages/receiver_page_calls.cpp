#include "main_program/pages/receiver_page_calls.h"

#include <atomic>

namespace ondara {

namespace {
ReceiverPageCalls g_noPage;
std::atomic<ReceiverPageCalls*> g_page{nullptr};
} // namespace

ReceiverPageCalls& CurrentReceiverPage() {
    ReceiverPageCalls* page = g_page.load();
    return page != nullptr ? *page : g_noPage;
}

void SetReceiverPage(ReceiverPageCalls* page) {
    g_page.store(page);
}

} // namespace ondara
