#pragma once

// A process-wide object that is built once and never destroyed: a thread let go at shut-down may
// still use it while the process exits, so its destructor must never run under that thread. The
// holder itself is trivially destructible, so a static of it registers nothing to run at exit.

#include <new>
#include <type_traits>
#include <utility>

namespace ondara::platform {

template <typename T> class NeverDestroyed final {
public:
    template <typename... Args> explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    const T& Get() const { return *std::launder(reinterpret_cast<const T*>(m_storage)); }
    T& operator*() { return Get(); }
    const T& operator*() const { return Get(); }
    T* operator->() { return &Get(); }
    const T* operator->() const { return &Get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace ondara::platform
