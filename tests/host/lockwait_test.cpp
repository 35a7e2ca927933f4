// A connection's lock taken on the user-interface thread while a worker holding it waits for
// the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/folderevents.h"
#include "host/link/lockwait.h"

namespace {

using fax::host::CServerMutex;

// The test's thread plays the UI thread: workers hand it calls and wait, at most `bound`.
class UiCalls {
public:
    explicit UiCalls(std::chrono::milliseconds bound) : m_bound(bound) {}

    // Worker side: true when the UI thread ran fn in time.
    bool callOnUi(std::function<void()> fn) {
        std::unique_lock g(m_lock);
        m_waiting = std::move(fn);
        m_caller = std::this_thread::get_id();
        m_done = false;
        const bool ran = m_finished.wait_for(g, m_bound, [&] { return m_done; });
        m_waiting = nullptr;
        return ran;
    }
    // UI side.
    void runWaiting() {
        std::function<void()> fn;
        {
            std::lock_guard g(m_lock);
            fn = std::move(m_waiting);
            m_waiting = nullptr;
            if (fn)
                m_runningFor = m_caller;
        }
        if (!fn)
            return;
        fn();
        std::lock_guard g(m_lock);
        m_runningFor = {};
        m_done = true;
        m_finished.notify_all();
    }
    bool runsCallOf(std::thread::id worker) {
        std::lock_guard g(m_lock);
        return m_runningFor == worker && worker == m_caller;
    }
    // Lock waits on uiThread run the calls waiting here.
    void hookLockWaits(std::thread::id uiThread) {
        fax::host::LockWaitHook hook;
        hook.owner = this;
        hook.onUiThread = [uiThread] { return std::this_thread::get_id() == uiThread; };
        hook.runWaitingCalls = [this] { runWaiting(); };
        hook.runsCallOf = [this](std::thread::id worker) { return runsCallOf(worker); };
        fax::host::setLockWaitHook(std::move(hook));
    }

private:
    std::chrono::milliseconds m_bound;
    std::mutex m_lock;
    std::condition_variable m_finished;
    std::function<void()> m_waiting;
    std::thread::id m_caller, m_runningFor;
    bool m_done = false;
};

struct LockWaitCase {
    const char* name;
    bool hook;
    bool answerTakesLock;
    bool workerAnswered;  // false: the worker gave up waiting (the deadlock, bounded)
};

class LockWaitTest : public ::testing::TestWithParam<LockWaitCase> {};

TEST_P(LockWaitTest, TheUiThreadWaitsForTheLockWhileAWorkerHoldingItAsksIt) {
    const LockWaitCase& row = GetParam();
    const auto uiThread = std::this_thread::get_id();
    UiCalls calls(std::chrono::milliseconds(row.workerAnswered ? 10000 : 500));
    CServerMutex connectionLock;
    if (row.hook) {
        calls.hookLockWaits(uiThread);
    }
    std::promise<void> holding;
    std::atomic<bool> answered{false}, answerLocked{false};
    std::thread worker([&] {
        std::lock_guard hold(connectionLock);
        holding.set_value();
        answered = calls.callOnUi([&] {
            if (row.answerTakesLock) {
                std::lock_guard again(connectionLock);
                answerLocked = true;
            }
        });
    });
    holding.get_future().wait();
    {
        std::lock_guard hold(connectionLock);  // ends once the worker is done
    }
    worker.join();
    fax::host::clearLockWaitHook(&calls);
    EXPECT_EQ(answered, row.workerAnswered);
    EXPECT_EQ(answerLocked, row.workerAnswered && row.answerTakesLock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockWaitTest,
    ::testing::Values(LockWaitCase{"WithoutTheHookTheWorkerGivesUp", false, false, false},
                      LockWaitCase{"TheUiThreadAnswersWhileItWaits", true, false, true},
                      LockWaitCase{"TheAnswerTakesTheLockInTheWorkersStead", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A worker holding the lock raises a content change of a folder while the UI thread waits for the
// lock: the UI thread answers the worker's question meanwhile, but the event goes out only when
// the worker's outermost level of the lock ends, not among the calls the waiting UI thread runs.
TEST(LockWait, AFolderEventRaisedUnderTheLockWaitsForItsOutermostRelease) {
    const auto uiThread = std::this_thread::get_id();
    UiCalls calls(std::chrono::milliseconds(10000));
    calls.hookLockWaits(uiThread);

    CServerMutex connectionLock;
    std::mutex orderLock;
    std::vector<std::string> order;
    const auto note = [&](const std::string& what) {
        std::lock_guard g(orderLock);
        order.push_back(what);
    };
    std::promise<void> holding;
    std::thread worker([&] {
        std::unique_lock outer(connectionLock);
        {
            std::lock_guard nested(connectionLock);
            fax::folderevents::post([&] { note("content changed"); });
        }
        note("nested level ended");
        holding.set_value();
        const bool answered = calls.callOnUi([&] { note("question answered"); });
        EXPECT_TRUE(answered);
        outer.unlock();
        note("lock released");
    });
    holding.get_future().wait();
    { std::lock_guard hold(connectionLock); }
    worker.join();
    fax::host::clearLockWaitHook(&calls);
    // The event ran inside the worker's release, before unlock() returned.
    EXPECT_EQ(order, (std::vector<std::string>{"nested level ended", "question answered",
                                               "content changed", "lock released"}));
}

TEST(LockWait, WorkersTakeTurnsAndNestedLocksAreTheirOwn) {
    CServerMutex lock;
    int inside = 0, most = 0, total = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard outer(lock);
                std::lock_guard nested(lock);
                most = std::max(most, ++inside);
                ++total;
                --inside;
            }
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(total, 800);
}

TEST(LockWait, AnotherOwnersHookIsNotCleared) {
    int mine = 0, theirs = 0;
    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    fax::host::LockWaitHook hook;
    hook.owner = &mine;
    hook.onUiThread = [uiThread] { return std::this_thread::get_id() == uiThread; };
    hook.runWaitingCalls = [&runs] { ++runs; };
    fax::host::setLockWaitHook(std::move(hook));
    fax::host::clearLockWaitHook(&theirs);
    CServerMutex lock;
    std::promise<void> holding, release;
    std::thread worker([&] {
        std::lock_guard hold(lock);
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set_value();
    });
    { std::lock_guard hold(lock); }
    worker.join();
    releaser.join();
    fax::host::clearLockWaitHook(&mine);
    EXPECT_GT(runs, 0);
}

}  // namespace
