#include "vault/storelock.h"

#include "common/folderevents.h"

void CStoreLock::lock() {
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        if (m_depth > 0 && m_owner == self) {
            ++m_depth;
            return;
        }
        m_free.wait(hold, [this] { return m_depth == 0; });
        m_owner = self;
        m_depth = 1;
    }
    fax::folderevents::hold();
}

void CStoreLock::unlock() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_depth == 0 || m_owner != std::this_thread::get_id())
            return;
        if (--m_depth > 0)
            return;
        m_owner = std::thread::id();
        m_free.notify_one();
    }
    // The events raised under the lock go out now that it is free.
    fax::folderevents::release();
}

CStoreLock::Released::Released(CStoreLock* lock) : m_lock(lock) {
    if (!m_lock)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock->m_mutex);
        if (m_lock->m_depth == 0 || m_lock->m_owner != std::this_thread::get_id())
            return;
        m_depth = m_lock->m_depth;
        m_lock->m_depth = 0;
        m_lock->m_owner = std::thread::id();
        m_lock->m_free.notify_one();
    }
    // What was raised so far goes out before the thread calls out of the store, unless the
    // thread holds events for a lock of its own (a server connection's): then they wait for it.
    fax::folderevents::release();
}

CStoreLock::Released::~Released() {
    if (!m_lock || m_depth == 0)
        return;
    std::unique_lock<std::mutex> hold(m_lock->m_mutex);
    m_lock->m_free.wait(hold, [this] { return m_lock->m_depth == 0; });
    m_lock->m_owner = std::this_thread::get_id();
    m_lock->m_depth = m_depth;
    fax::folderevents::hold();
}
