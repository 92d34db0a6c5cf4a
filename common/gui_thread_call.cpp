#include "common/gui_thread_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ondara {

namespace {

// How often a waiting caller looks at its give-up flag.
constexpr auto kGiveUpLook = std::chrono::milliseconds(50);

// One piece of work handed over by a waiting caller.
struct Handoff {
    enum State { kWaiting, kRunning, kDone, kCancelled, kDropped };
    std::mutex mutex;
    std::condition_variable changed;
    State state = kWaiting;

    void Set(State next) {
        {
            std::lock_guard lock(mutex);
            state = next;
        }
        changed.notify_all();
    }
};

// Owned by the queued call: when the call is destroyed without having run (its target went
// away), the caller learns it at once instead of at the end of its bound.
struct DropNotice {
    std::shared_ptr<Handoff> handoff;
    explicit DropNotice(std::shared_ptr<Handoff> h) : handoff(std::move(h)) {}
    DropNotice(const DropNotice&) = delete;
    DropNotice& operator=(const DropNotice&) = delete;
    ~DropNotice() {
        {
            std::lock_guard lock(handoff->mutex);
            if (handoff->state != Handoff::kWaiting) {
                return;
            }
            handoff->state = Handoff::kDropped;
        }
        handoff->changed.notify_all();
    }
};

bool OnThreadOf(const QObject* target) {
    return QThread::currentThread() == target->thread();
}

// Queued work. Qt's event queue already orders what the poster wrote before the run, but through
// a lock the system's Qt hides from ThreadSanitizer; storing and loading this flag states the same
// order in our own code, where the race checker sees it. Its value carries nothing. It is stored
// again once the work has run: when the target's thread runs the work and lets its event go before
// the poster has left Qt's call, the poster destroys the work, ordered after the run only through
// Qt's hidden count.
// Qt's call also makes its own event for the work, which the target's thread reads and frees: the
// poster sets `handedOver` once that call has returned, and the target's thread loads it after the
// run and when destroying the work, so that event is ordered too. Otherwise the race checker can
// only excuse it by the poster's stack at the time, which it may no longer hold.
class PublishedWork {
public:
    PublishedWork(std::function<void()> work, std::shared_ptr<const std::atomic<bool>> handedOver)
        : m_work(std::move(work)), m_handedOver(std::move(handedOver)) {
        Publish();
    }
    PublishedWork(PublishedWork&& other) noexcept
        : m_work(std::move(other.m_work)), m_handedOver(std::move(other.m_handedOver)) {
        Publish();
    }
    PublishedWork(const PublishedWork&) = delete;
    PublishedWork& operator=(const PublishedWork&) = delete;
    PublishedWork& operator=(PublishedWork&&) = delete;
    // Also when the work is dropped unrun: its captures are destroyed here.
    ~PublishedWork() {
        Take();
        FollowHandOver();
    }

    void operator()() {
        Take();
        m_work();
        FollowHandOver(); // Qt reads and frees its event once this returns
        Publish();        // last: the poster may be the one to destroy the work
    }

private:
    void Publish() { m_published.store(true, std::memory_order_release); }
    void Take() const { static_cast<void>(m_published.load(std::memory_order_acquire)); }
    void FollowHandOver() const {
        if (m_handedOver != nullptr) {
            static_cast<void>(m_handedOver->load(std::memory_order_acquire));
        }
    }

    std::function<void()> m_work;
    std::shared_ptr<const std::atomic<bool>> m_handedOver;
    std::atomic<bool> m_published{false};
};

void Queue(QObject* target, std::function<void()> work) {
    auto handedOver = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(target, PublishedWork(std::move(work), handedOver), Qt::QueuedConnection);
    handedOver->store(true, std::memory_order_release);
}

} // namespace

QObject* GuiThreadObject() {
    return QCoreApplication::instance();
}

void PostAndForget(QObject* target, std::function<void()> work) {
    if (target == nullptr) {
        return;
    }
    if (OnThreadOf(target)) {
        work();
        return;
    }
    Queue(target, std::move(work));
}

void PostBehind(QObject* target, std::function<void()> work) {
    if (target != nullptr) {
        Queue(target, std::move(work));
    }
}

void PostForRun(QObject* target, const RunGeneration& generation, std::function<void()> work) {
    if (target == nullptr) {
        return;
    }
    if (OnThreadOf(target)) {
        work();
        return;
    }
    const std::uint64_t postedIn = generation.load();
    Queue(target, [&generation, postedIn, work = std::move(work)] {
        if (generation.load() == postedIn) {
            work();
        }
    });
}

void DeliverPosted(QObject* target) {
    if (target != nullptr && OnThreadOf(target)) {
        QCoreApplication::sendPostedEvents(target, QEvent::MetaCall);
    }
}

bool CallAndWait(QObject* target, const std::function<void()>& work, std::chrono::milliseconds takeUpBound,
                 const std::atomic<bool>* giveUp) {
    const auto givenUp = [giveUp] { return giveUp != nullptr && giveUp->load(); };
    if (target == nullptr || givenUp()) {
        return false;
    }
    if (OnThreadOf(target)) {
        work();
        return true;
    }
    auto handoff = std::make_shared<Handoff>();
    auto notice = std::make_shared<DropNotice>(handoff);
    const std::function<void()>* job = &work;
    Queue(target, [notice, job] {
        Handoff& h = *notice->handoff;
        {
            std::lock_guard lock(h.mutex);
            if (h.state != Handoff::kWaiting) {
                return; // the caller has gone: its work must not run
            }
            h.state = Handoff::kRunning;
        }
        (*job)();
        h.Set(Handoff::kDone);
    });
    notice.reset();
    const auto until = std::chrono::steady_clock::now() + takeUpBound;
    std::unique_lock lock(handoff->mutex);
    for (;;) {
        switch (handoff->state) {
        case Handoff::kDone:
            return true;
        case Handoff::kDropped:
        case Handoff::kCancelled:
            return false;
        case Handoff::kWaiting:
            if (givenUp() || std::chrono::steady_clock::now() >= until) {
                handoff->state = Handoff::kCancelled;
                return false;
            }
            break;
        case Handoff::kRunning:
            break;
        }
        handoff->changed.wait_for(lock, kGiveUpLook);
    }
}

} // namespace ondara
