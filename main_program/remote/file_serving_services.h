#pragma once

// What the readiness check needs of file serving; the file-transfer service installs its
// implementation. Until then serving counts as stopped.

#include <atomic>

namespace ondara {

class FileServingServices {
public:
    virtual ~FileServingServices() = default;

    // Stops serving; false when it goes on (a transfer is in progress). Waits at most 3,000 ms.
    virtual bool StopFileReceivingThread(bool /*quiet*/) { return true; }
    // FileReceivingState: 3 while a transfer is in progress.
    virtual int FileReceivingState() { return 0; }
};

namespace detail {
inline FileServingServices g_defaultFileServingServices;
inline std::atomic<FileServingServices*> g_fileServingServices{nullptr};
} // namespace detail

inline FileServingServices& CurrentFileServingServices() {
    FileServingServices* s = detail::g_fileServingServices.load();
    return s != nullptr ? *s : detail::g_defaultFileServingServices;
}

inline void SetFileServingServices(FileServingServices* services) {
    detail::g_fileServingServices.store(services);
}

} // namespace ondara
