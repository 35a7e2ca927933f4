/*
 * Brings calls from other threads to the UI thread through a locked queue, with a posted turn for
 * each queued call. runAndWait blocks its caller until the call has finished, the gate closes or
 * the caller's task is stopped. drainWaiting lets a UI thread that is itself waiting serve the
 * workers blocked on it, holding back calls marked outsideWaits. Posted turns share ownership of
 * the state, so they may run after the gate is gone.
 */
#include "desk/framework/uicallgate.h"

#include <algorithm>

#include "desk/framework/worktask.h"

namespace {

// The callers whose calls this thread is running, innermost last (a call may show a dialog whose
// loop runs further calls).
thread_local std::vector<std::thread::id> t_runningFor;
// How deep the UI thread is in drainWaiting(): calls made with callOutsideWaits() wait till 0.
thread_local int t_lockWaits = 0;

}  // namespace

CUiCallGate::CUiCallGate(std::function<bool()> onUiThread, UiExecutor post)
    : m_onUiThread(std::move(onUiThread)), m_post(std::move(post)) {}

CUiCallGate::~CUiCallGate() {
    close();
}

// On the UI thread the function runs at once, ahead of anything already queued; queue() keeps the
// order instead. After close() it is dropped.
void CUiCallGate::post(std::function<void()> fn) {
    if (isClosed())
        return;
    if (m_onUiThread()) {
        fn();
        return;
    }
    enqueue(std::move(fn), nullptr);
}

void CUiCallGate::queue(std::function<void()> fn) {
    enqueue(std::move(fn), nullptr);
}

bool CUiCallGate::enqueue(std::function<void()> fn, std::shared_ptr<Pending> waiter,
                          bool outsideWaits) {
    {
        std::lock_guard guard(m_state->lock);
        if (m_state->closed)
            return false;
        // Listed apart from the item so that close() can still wake the waiter once the item has
        // been taken off the queue.
        if (waiter)
            m_state->pending.push_back(waiter);
        m_state->items.push_back({std::move(fn), std::move(waiter), std::this_thread::get_id(),
                                  m_onUiThread(), outsideWaits});
    }
    m_post([state = m_state] { runQueued(*state, false); });
    return true;
}

void CUiCallGate::drain() {
    if (m_onUiThread())
        runQueued(*m_state, false);
}

void CUiCallGate::drainWaiting() {
    if (!m_onUiThread())
        return;
    // A call run below may open a dialog whose loop drains the queue again; the depth makes those
    // nested drains hold back outsideWaits items too.
    ++t_lockWaits;
    struct Leave {
        ~Leave() { --t_lockWaits; }
    } leave;
    // What was left, here or in the loops of the dialogs run, comes on a later turn.
    if (runQueued(*m_state, true) && t_lockWaits == 1 && !m_state->turnPosted.exchange(true))
        m_post([state = m_state] {
            // Cleared before running, so that a drainWaiting() made by one of these calls can post
            // another turn.
            state->turnPosted = false;
            runQueued(*state, false);
        });
}

// The list is per thread, so the answer concerns the calling thread. With B's call nested inside
// A's, both callers are found.
bool CUiCallGate::runsCallOf(std::thread::id caller) {
    return std::find(t_runningFor.begin(), t_runningFor.end(), caller) != t_runningFor.end();
}

// Returns whether held-back items remain, and false once closed. The lock is released before each
// item runs, so an item may queue more calls or drain again.
bool CUiCallGate::runQueued(State& state, bool waitingOnly) {
    for (;;) {
        Item item;
        {
            std::lock_guard guard(state.lock);
            if (state.closed)
                return false;
            auto& items = state.items;
            const bool inWait = t_lockWaits > 0;
            const auto mayRun = [inWait](const Item& i) { return !inWait || !i.outsideWaits; };
            auto next = std::find_if(items.begin(), items.end(), mayRun);
            if (waitingOnly) {
                const auto fromWorker = [&](const Item& i) { return !i.fromUi && mayRun(i); };
                // Worker items run in order as long as one of them has a waiter. From a UI item,
                // worker post A, waited call B and worker post C, this runs A and B, then leaves
                // the UI item and C to their own turns.
                if (std::none_of(items.begin(), items.end(),
                                 [&](const Item& i) { return fromWorker(i) && i.waiter; }))
                    return std::any_of(items.begin(), items.end(),
                                       [](const Item& i) { return i.outsideWaits; });
                next = std::find_if(items.begin(), items.end(), fromWorker);
            } else if (next == items.end()) {
                return !items.empty();
            }
            // Taken off before it runs: a nested drain never runs it again.
            item = std::move(*next);
            items.erase(next);
        }
        runItem(item);
    }
}

void CUiCallGate::runItem(Item& item) {
    if (!item.waiter) {
        item.fn();
        return;
    }
    Pending& pending = *item.waiter;
    {
        // Cancelled by close() or by a caller that stopped waiting: the function is skipped.
        std::lock_guard g(pending.lock);
        if (pending.cancelled)
            return;
    }
    t_runningFor.push_back(item.caller);
    struct Leave {
        ~Leave() { t_runningFor.pop_back(); }
    } leave;
    item.fn();
    std::lock_guard g(pending.lock);
    pending.finished = true;
    pending.done.notify_all();
}

void CUiCallGate::close() {
    std::vector<std::shared_ptr<Pending>> pending;
    // Declared outside the locked block so that the dropped functions, with whatever they
    // captured, are destroyed after the lock is released.
    std::deque<Item> dropped;
    {
        std::lock_guard guard(m_state->lock);
        m_state->closed = true;
        pending.swap(m_state->pending);
        dropped.swap(m_state->items);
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

// True only when the function has finished. Meant for worker threads, since a UI thread waiting
// here could not run the queue.
bool CUiCallGate::runAndWait(std::function<void()> fn, bool outsideWaits) {
    auto pending = std::make_shared<Pending>();
    if (!enqueue(std::move(fn), pending, outsideWaits))
        return false;
    bool ran = false;
    {
        std::unique_lock g(pending->lock);
        pending->done.wait(g, CWorkTask::currentStop(),
                           [&] { return pending->finished || pending->cancelled; });
        // Stopped first: the call is dropped unless it is running already.
        if (!pending->finished)
            pending->cancelled = true;
        ran = pending->finished;
    }
    // Taken only after the pending lock is released: the two locks are never held together, which
    // rules out a lock-order deadlock. After close() the list is already empty and nothing is
    // erased.
    std::lock_guard guard(m_state->lock);
    auto& list = m_state->pending;
    list.erase(std::remove(list.begin(), list.end(), pending), list.end());
    return ran;
}
