// The store's lock: recursive for its holder, and stepped aside while the holder calls out of
// the store, so that a thread the callee waits for can come into the store meanwhile.

#include "vault/storelock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Whether another thread gets the lock within a second.
bool otherThreadGetsIt(CStoreLock& lock) {
    auto other = std::async(std::launch::async, [&] {
        std::lock_guard<CStoreLock> hold(lock);
        return true;
    });
    return other.wait_for(1s) == std::future_status::ready;
}

TEST(StoreLock, StepsAsideForEveryLevelAndTakesThemBack) {
    CStoreLock lock;
    std::unique_lock<CStoreLock> outer(lock);
    {
        std::lock_guard<CStoreLock> inner(lock);  // the holder comes in again
        CStoreLock::Released away(&lock);
        EXPECT_TRUE(otherThreadGetsIt(lock));
    }
    // Both levels are back: one unlock leaves the lock held.
    auto waiting = std::async(std::launch::async, [&] {
        std::lock_guard<CStoreLock> hold(lock);
        return true;
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    outer.unlock();
    EXPECT_EQ(waiting.wait_for(5s), std::future_status::ready);
    // A thread that holds nothing steps aside from nothing.
    CStoreLock::Released nothing(&lock);
    EXPECT_TRUE(otherThreadGetsIt(lock));
}

}  // namespace
