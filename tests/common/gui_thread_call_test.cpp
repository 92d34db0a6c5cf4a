// Work crossing to the GUI thread, with real threads and the application's event loop: posted
// work runs in order there, waiting calls give up on late work for good, and work is dropped
// when its target goes or its run has ended.

#include "common/gui_thread_call.h"

#include "tests/support/test_net.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace ondara {
namespace {

using namespace std::chrono_literals;

class GuiThreadCall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "tests_common";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    // Runs the GUI thread's events until `done` holds.
    static bool RunEventsUntil(const std::function<bool()>& done) {
        return test::Eventually([&] {
            QCoreApplication::processEvents();
            return done();
        });
    }

    // Gives every event already posted its turn.
    static void DrainEvents() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(GuiThreadCall, PostedWorkRunsInOrderOnTheGuiThread) {
    constexpr int kCount = 200;
    std::vector<int> order;
    std::atomic<int> offThread{0};
    QThread* const gui = QCoreApplication::instance()->thread();
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            PostAndForget(GuiThreadObject(), [&, i] {
                if (QThread::currentThread() != gui) {
                    ++offThread;
                }
                order.push_back(i);
            });
        }
    });
    worker.join();
    ASSERT_TRUE(RunEventsUntil([&] { return static_cast<int>(order.size()) == kCount; }));
    EXPECT_EQ(offThread.load(), 0);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }

    // On the GUI thread itself: at once, except work posted behind what is queued.
    std::vector<char> seen;
    PostBehind(GuiThreadObject(), [&] { seen.push_back('b'); });
    PostAndForget(GuiThreadObject(), [&] { seen.push_back('a'); });
    EXPECT_EQ(seen, std::vector<char>{'a'});
    ASSERT_TRUE(RunEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<char>{'a', 'b'}));
}

TEST_F(GuiThreadCall, AWaitingCallRunsOnTheGuiThreadAndReturnsAfterIt) {
    QObject target;
    std::atomic<QThread*> ranOn{nullptr};
    auto call = std::async(std::launch::async, [&] {
        return CallAndWait(
            &target, [&] { ranOn = QThread::currentThread(); }, 20s);
    });
    ASSERT_TRUE(RunEventsUntil([&] { return call.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(call.get());
    EXPECT_EQ(ranOn.load(), target.thread());
}

// Work a poster goes on with after posting: enough memory accesses that ThreadSanitizer no longer
// holds the poster's history from when it posted.
void GoOnWorking() {
    std::vector<int> scratch(64);
    for (int i = 0; i < 2'000'000; ++i) {
        scratch[static_cast<std::size_t>(i % 64)] = i;
    }
}

// What the poster wrote before posting is seen by the work, and ThreadSanitizer must see that
// order too however the GUI thread comes to the work: here it delivers the work at once, with no
// wake-up passing between the threads, after the poster has ended or gone on with other work.
TEST_F(GuiThreadCall, PostedWorkIsOrderedAfterWhatItsPosterDidBefore) {
    using Post = void (*)(QObject*, const RunGeneration&, std::function<void()>);
    const Post posts[] = {
        [](QObject* t, const RunGeneration&, std::function<void()> w) { PostAndForget(t, std::move(w)); },
        [](QObject* t, const RunGeneration&, std::function<void()> w) { PostBehind(t, std::move(w)); },
        [](QObject* t, const RunGeneration& g, std::function<void()> w) { PostForRun(t, g, std::move(w)); },
    };
    for (const Post post : posts) {
        for (const bool goesOn : {false, true}) {
            SCOPED_TRACE(goesOn ? "the poster went on with other work" : "the poster ended");
            QObject target;
            const RunGeneration generation{0};
            std::atomic<bool> posted{false};
            int written = 0;
            int seen = 0;
            std::thread poster([&] {
                written = 42;
                post(&target, generation, [&] { seen = written; });
                if (goesOn) {
                    GoOnWorking();
                }
                // Relaxed: the only order between the threads is the one the hand-over gives.
                posted.store(true, std::memory_order_relaxed);
            });
            EXPECT_TRUE(test::Eventually([&] { return posted.load(std::memory_order_relaxed); }));
            DeliverPosted(&target);
            EXPECT_EQ(seen, 42);
            poster.join();
        }
    }
}

TEST_F(GuiThreadCall, LateWorkIsCancelledForGoodUnderTheWaitingPolicy) {
    QObject target;
    std::atomic<int> ran{0};
    // The GUI thread runs no events until the caller's bound has passed.
    const auto began = std::chrono::steady_clock::now();
    auto late = std::async(std::launch::async, [&] {
        return CallAndWait(
            &target, [&] { ++ran; }, 200ms);
    });
    EXPECT_FALSE(late.get());
    EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);

    // A caller told to give up stops waiting at once, long before its bound.
    std::atomic<bool> giveUp{false};
    auto abandoned = std::async(std::launch::async, [&] {
        return CallAndWait(
            &target, [&] { ++ran; }, 60s, &giveUp);
    });
    EXPECT_EQ(abandoned.wait_for(200ms), std::future_status::timeout);
    giveUp = true;
    ASSERT_EQ(abandoned.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(abandoned.get());
    EXPECT_FALSE(CallAndWait(
        &target, [&] { ++ran; }, 60s, &giveUp));

    DrainEvents();
    EXPECT_EQ(ran.load(), 0); // the callers have gone: their work never runs
}

// Destroys its target when the first queued call reaches it, before the call can run.
class DestroyOnFirstCall final : public QObject {
public:
    explicit DestroyOnFirstCall(QObject* target) : m_target(target) { target->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_target && event->type() == QEvent::MetaCall) {
            delete m_target;
            m_target = nullptr;
            return true;
        }
        return false;
    }
    bool Destroyed() const { return m_target == nullptr; }

private:
    QObject* m_target;
};

TEST_F(GuiThreadCall, WorkIsDroppedWhenItsTargetIsDestroyed) {
    RunGeneration generation{0};
    std::atomic<int> ran{0};
    auto* target = new QObject;
    std::thread worker([&] {
        PostAndForget(target, [&] { ++ran; });
        PostForRun(target, generation, [&] { ++ran; });
    });
    worker.join();
    delete target;
    DrainEvents();
    EXPECT_EQ(ran.load(), 0);

    // A waiting caller learns at once that its target went away, not at the end of its bound.
    auto* waited = new QObject;
    DestroyOnFirstCall destroyer(waited);
    const auto began = std::chrono::steady_clock::now();
    auto call = std::async(std::launch::async, [&] {
        return CallAndWait(
            waited, [&] { ++ran; }, 60s);
    });
    ASSERT_TRUE(RunEventsUntil([&] { return call.wait_for(0s) == std::future_status::ready; }));
    EXPECT_FALSE(call.get());
    EXPECT_TRUE(destroyer.Destroyed());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_EQ(ran.load(), 0);
}

TEST_F(GuiThreadCall, WorkForARunIsDroppedWhenTheRunHasEnded) {
    QObject target;
    RunGeneration generation{7};
    std::vector<int> ran;
    std::thread firstRun([&] { PostForRun(&target, generation, [&] { ran.push_back(1); }); });
    firstRun.join();
    generation.fetch_add(1); // that run ended before its work came up
    std::thread secondRun([&] { PostForRun(&target, generation, [&] { ran.push_back(2); }); });
    secondRun.join();
    ASSERT_TRUE(RunEventsUntil([&] { return !ran.empty(); }));
    DrainEvents();
    EXPECT_EQ(ran, std::vector<int>{2});
}

} // namespace
} // namespace ondara
