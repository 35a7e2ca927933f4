#include "host/link/lockwait.h"

#include <memory>

#include "common/folderevents.h"
#include "common/workstop.h"

namespace fax::host {

namespace {

struct HookStore {
    std::mutex lock;
    std::shared_ptr<const LockWaitHook> hook;
};

HookStore& hookStore() {
    static HookStore store;
    return store;
}

std::shared_ptr<const LockWaitHook> currentHook() {
    HookStore& store = hookStore();
    std::lock_guard guard(store.lock);
    return store.hook;
}

}  // namespace

void setLockWaitHook(LockWaitHook hook) {
    auto shared = std::make_shared<const LockWaitHook>(std::move(hook));
    HookStore& store = hookStore();
    std::lock_guard guard(store.lock);
    store.hook = std::move(shared);
}

void clearLockWaitHook(const void* owner) {
    HookStore& store = hookStore();
    std::lock_guard guard(store.lock);
    if (store.hook && store.hook->owner == owner)
        store.hook.reset();
}

void CServerMutex::lock() {
    take(false);
    // Folder events raised under the lock wait for its outermost level to end: run on the UI
    // thread, they may refill views whose records UI code holds while it waits for this lock.
    fax::folderevents::hold();
}

bool CServerMutex::lockUnlessStopped() {
    if (!take(true))
        return false;
    fax::folderevents::hold();
    return true;
}

void CServerMutex::unlock() {
    give();
    fax::folderevents::release();
}

bool CServerMutex::take(bool unlessStopped) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock state(m_state);
    if (m_count == 0 || m_owner == self) {
        m_owner = self;
        ++m_count;
        return true;
    }
    const std::shared_ptr<const LockWaitHook> hook = currentHook();
    const bool onUi = hook && hook->onUiThread && hook->onUiThread();
    const std::stop_token stop = unlessStopped ? fax::workstop::current() : std::stop_token();
    for (;;) {
        if (m_count == 0) {
            m_owner = self;
            m_count = 1;
            return true;
        }
        if (stop.stop_requested())
            return false;
        if (!onUi) {
            m_free.wait(state, stop, [this] { return m_count == 0; });
            continue;
        }
        // The holder waits for the call this thread runs for it: the call works in its stead.
        // The owner stays the holder, which cannot let go before the call has ended.
        if (hook->runsCallOf && hook->runsCallOf(m_owner)) {
            ++m_count;
            return true;
        }
        state.unlock();
        if (hook->runWaitingCalls)
            hook->runWaitingCalls();
        state.lock();
        if (m_count != 0)
            m_free.wait_for(state, WAIT_SLICE);
    }
}

void CServerMutex::give() {
    std::lock_guard state(m_state);
    if (--m_count == 0) {
        m_owner = {};
        m_free.notify_all();
    }
}

}  // namespace fax::host
