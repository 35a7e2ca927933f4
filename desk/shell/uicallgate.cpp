/*
 * Passes functions to the UI thread through the supplied post function and releases blocked
 * callers when the gate closes. Posted functions hold shared state instead of the gate itself, so
 * they can still see that it closed. The state's lock guards the closed flag and the list of
 * waiters, each waiter's own lock guards its outcome, and fn runs with neither held, so it may use
 * the gate again.
 */
#include "desk/shell/uicallgate.h"

#include <algorithm>

CUiCallGate::CUiCallGate(std::function<bool()> onUiThread, Post post)
    : m_onUiThread(std::move(onUiThread)), m_post(std::move(post)) {}

CUiCallGate::~CUiCallGate() {
    close();
}

void CUiCallGate::post(std::function<void()> fn) {
    if (isClosed())
        return;
    if (m_onUiThread()) {
        fn();
        return;
    }
    queue(std::move(fn));
}

void CUiCallGate::queue(std::function<void()> fn) {
    if (isClosed())
        return;
    m_post([state = m_state, fn = std::move(fn)] {
        {
            std::lock_guard guard(state->lock);
            if (state->closed)
                return;
        }
        fn();
    });
}

void CUiCallGate::close() {
    std::vector<std::shared_ptr<Pending>> pending;
    {
        std::lock_guard guard(m_state->lock);
        m_state->closed = true;
        pending.swap(m_state->pending);
    }
    for (auto& p : pending) {
        std::lock_guard g(p->lock);
        p->cancelled = true;
        p->done.notify_all();
    }
}

bool CUiCallGate::isClosed() const {
    std::lock_guard guard(m_state->lock);
    return m_state->closed;
}

bool CUiCallGate::runAndWait(std::function<void()> fn) {
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->closed)
            return false;
        // Added under the lock that checked closed, so close() cannot miss this waiter.
        m_state->pending.push_back(pending);
    }
    m_post([pending, fn = std::move(fn)] {
        {
            std::lock_guard g(pending->lock);
            if (pending->cancelled)
                return;
        }
        fn();
        std::lock_guard g(pending->lock);
        pending->finished = true;
        pending->done.notify_all();
    });
    bool ran = false;
    {
        std::unique_lock g(pending->lock);
        pending->done.wait(g, [&] { return pending->finished || pending->cancelled; });
        // False also when close() came while fn was already running; fn then still completes, but
        // its result is ignored.
        ran = pending->finished;
    }
    std::lock_guard guard(m_state->lock);
    auto& list = m_state->pending;
    list.erase(std::remove(list.begin(), list.end(), pending), list.end());
    return ran;
}
