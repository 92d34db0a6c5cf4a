/*
 * Holds one process-wide routine that clears run-time status and calls it on request; with none
 * set, a request does nothing.
 */
#include "main_program/core/runtime_reset.h"

#include <memory>
#include <mutex>

namespace ondara {
namespace {

std::mutex g_resetLock;
std::shared_ptr<const RunTimeResetFunction> g_reset;

} // namespace

void SetRunTimeStatusReset(RunTimeResetFunction function) {
    auto next = function ? std::make_shared<const RunTimeResetFunction>(std::move(function)) : nullptr;
    std::lock_guard lock(g_resetLock);
    g_reset = std::move(next);
}

void ResetRunTimeStatus(RunTimeReset what) {
    std::shared_ptr<const RunTimeResetFunction> function;
    {
        // The lock is released before the call, so the routine may itself set another; the copied
        // pointer keeps it alive meanwhile.
        std::lock_guard lock(g_resetLock);
        function = g_reset;
    }
    if (function) {
        (*function)(what);
    }
}

} // namespace ondara
