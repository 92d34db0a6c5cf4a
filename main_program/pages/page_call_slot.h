#pragma once

// Where the program reaches a page from any thread: the page once the window has built and
// attached it; before that, and once it is detached, a stand-in whose calls do nothing and whose
// Exists() is false.

#include <atomic>

namespace ondara {

template <typename Calls, typename Absent> class PageCallSlot final {
public:
    Calls& Get() {
        Calls* page = m_page.load();
        return page != nullptr ? *page : m_absent;
    }
    // nullptr detaches the page.
    void Attach(Calls* page) { m_page.store(page); }

private:
    Absent m_absent;
    std::atomic<Calls*> m_page{nullptr};
};

} // namespace ondara
