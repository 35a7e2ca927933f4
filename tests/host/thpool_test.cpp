// The worker pool: limits, parking, lost wake-ups and a shut-down that waits for running jobs.
#include "host/link/thpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Opens once; jobs wait on it.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Counts jobs started, finished and deleted.
struct Tally {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int finished = 0;
    int deleted = 0;

    // Notifies under the lock: a waiter that sees the last count may destroy the tally at once.
    void bump(int Tally::*field) {
        std::lock_guard<std::mutex> hold(lock);
        ++(this->*field);
        changed.notify_all();
    }
    bool waitFor(int Tally::*field, int count, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, timeout, [&] { return this->*field >= count; });
    }
};

class GatedJob : public CThTarget {
public:
    GatedJob(Tally& tally, Gate* gate) : m_tally(tally), m_gate(gate) {}
    ~GatedJob() override { m_tally.bump(&Tally::deleted); }
    void run() override {
        m_tally.bump(&Tally::started);
        if (m_gate)
            m_gate->wait();
        m_tally.bump(&Tally::finished);
    }

private:
    Tally& m_tally;
    Gate* m_gate;
};

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A pool whose first thread has parked, as it is between timer ticks.
std::unique_ptr<CThPool> settledPool() {
    auto pool = std::make_unique<CThPool>();
    EXPECT_TRUE(eventually([&] { return pool->getIdleCount() == 1; }));
    return pool;
}

TEST(ThPool, OverlappingJobsGrowToFiveDropTheSixthAndShrinkToTwo) {
    auto pool = settledPool();
    EXPECT_EQ(pool->getThreadCount(), 1);

    Tally tally;
    Gate gate;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        CThread* thread = pool->getThread();
        ASSERT_NE(thread, nullptr);
        thread->start(new GatedJob(tally, &gate));
    }
    ASSERT_TRUE(tally.waitFor(&Tally::started, 5));
    EXPECT_EQ(pool->getThreadCount(), 5);
    EXPECT_EQ(pool->getThread(), nullptr) << "a sixth job while five run is dropped";

    gate.open();
    ASSERT_TRUE(tally.waitFor(&Tally::deleted, 5)) << "jobs are deleted after their run";
    EXPECT_TRUE(eventually([&] { return pool->getIdleCount() == 2; }));
    EXPECT_EQ(pool->getThreadCount(), 2);

    // The parked threads take the next jobs without new threads.
    Tally again;
    for (int i = 0; i < 2; ++i)
        pool->getThread()->start(new GatedJob(again, nullptr));
    ASSERT_TRUE(again.waitFor(&Tally::deleted, 2)) << "the tally must outlive the jobs";
    EXPECT_EQ(again.finished, 2);
    EXPECT_EQ(pool->getThreadCount(), 2);
}

TEST(ThPool, JobKeptByCallerIsNotDeleted) {
    auto pool = settledPool();
    Tally tally;
    GatedJob job(tally, nullptr);
    job.m_deleteAfterRun = false;
    pool->getThread()->start(&job);
    ASSERT_TRUE(tally.waitFor(&Tally::finished, 1));
    pool.reset();
    EXPECT_EQ(tally.deleted, 0);
}

// A job handed to a thread that is still starting, or that is on its way to park, must run.
TEST(ThPool, NoWakeUpIsLost) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        Tally tally;
        CThPool pool;
        // Straight after construction the first thread may not have parked yet, so the jobs
        // go to new threads that are still starting.
        for (int j = 0; j < 3; ++j)
            pool.getThread()->start(new GatedJob(tally, nullptr));
        ASSERT_TRUE(tally.waitFor(&Tally::finished, 3));
        // Threads that just finished are on their way to park: hand them jobs at once.
        for (int j = 0; j < 2; ++j) {
            CThread* thread = nullptr;
            ASSERT_TRUE(eventually([&] { return (thread = pool.getThread()) != nullptr; }));
            thread->start(new GatedJob(tally, nullptr));
        }
        ASSERT_TRUE(tally.waitFor(&Tally::finished, 5));
    }
}

TEST(ThPool, DeletingThePoolWaitsForRunningJobs) {
    auto pool = settledPool();
    Tally tally;
    Gate gate;
    for (int i = 0; i < 3; ++i)
        pool->getThread()->start(new GatedJob(tally, &gate));
    ASSERT_TRUE(tally.waitFor(&Tally::started, 3));

    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        pool.reset();
        deleted = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(deleted) << "the pool went away under running jobs";
    gate.open();
    deleter.join();
    EXPECT_EQ(tally.finished, 3);
    EXPECT_EQ(tally.deleted, 3);
}

}  // namespace
