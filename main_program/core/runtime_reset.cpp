#include "main_program/core/runtime_reset.h"

#include <atomic>

namespace ondara {
namespace {

std::atomic<RunTimeResetFunction> g_reset{nullptr};

} // namespace

void SetRunTimeStatusReset(RunTimeResetFunction function) {
    g_reset.store(function);
}

void ResetRunTimeStatus(RunTimeReset what) {
    if (RunTimeResetFunction function = g_reset.load(); function != nullptr) {
        function(what);
    }
}

} // namespace ondara
