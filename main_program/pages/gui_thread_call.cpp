/*
 * Hands a callable to the thread a Qt object lives in, through that thread's event loop when the
 * caller is elsewhere. The waiting variant learns of the end from a promise that the queued call
 * fulfils.
 */
#include "main_program/pages/gui_thread_call.h"

#include <QMetaObject>
#include <QThread>

#include <future>
#include <memory>

namespace ondara {

bool CallOnObjectThread(QObject* context, std::function<void()> work, std::chrono::milliseconds bound) {
    if (context == nullptr) {
        return false;
    }
    // Queuing and then waiting here would block the very thread that has to run the work.
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    // Shared with the queued call, so work that runs after the wait timed out still has a promise
    // to set.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    QMetaObject::invokeMethod(
        context,
        [work = std::move(work), done] {
            work();
            done->set_value();
        },
        Qt::QueuedConnection);
    if (finished.wait_for(bound) != std::future_status::ready) {
        return false;
    }
    try {
        finished.get();
    } catch (const std::future_error&) {
        return false; // dropped with its object
    }
    return true;
}

void PostToObjectThread(QObject* context, std::function<void()> work) {
    if (context == nullptr) {
        return;
    }
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace ondara
