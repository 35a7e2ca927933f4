#pragma once
// Runs calls that arrive on any thread on the user-interface thread. A call from the UI thread
// runs at once (queue() excepted); a call from another thread is queued and, when it returns a
// value, its caller waits for the result. Queued functions run in order, each once: from the UI
// thread's event loop (the gate posts it only a "drain" call), or earlier through
// drainWaiting() while the UI thread itself waits for a lock a worker holds. close() opens the
// gate for good: calls still waiting and every later call get their fallback at once, so
// workers that the shut-down waits for never wait on the UI thread in turn. The same holds for
// one worker alone: a call made by the work of a CWorkTask ends with its fallback once the task
// is asked to stop (a call not run by then never runs).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "uiexecutor.h"

class CUiCallGate {
public:
    // onUiThread tells whether the calling thread is the UI thread; post queues a function to
    // run on it later.
    CUiCallGate(std::function<bool()> onUiThread, UiExecutor post);
    ~CUiCallGate();
    CUiCallGate(const CUiCallGate&) = delete;
    CUiCallGate& operator=(const CUiCallGate&) = delete;

    // Runs fn on the UI thread and returns its result; after close() returns fallback instead.
    template <class R>
    R call(std::function<R()> fn, R fallback);
    // As call(), but a worker's fn runs only from the UI thread's own turns, never while the UI
    // thread waits for a lock (drainWaiting(), and the dialogs the calls it runs show): view
    // updates, which would pull records from under the UI code that waits.
    template <class R>
    R callOutsideWaits(std::function<R()> fn, R fallback);
    // Runs fn on the UI thread without waiting (at once when already there); dropped after
    // close().
    void post(std::function<void()> fn);
    // Runs fn on the UI thread later, also when called there: the caller's own work ends
    // before fn runs. Dropped after close().
    void queue(std::function<void()> fn);
    // Runs every queued function now (inside a lock wait, those of callOutsideWaits() stay).
    // UI thread (elsewhere it does nothing).
    void drain();
    // Runs the functions other threads queued, in order, while one of them is a call its
    // caller waits on; what the UI thread queued for itself and calls made with
    // callOutsideWaits() stay for later. UI thread.
    void drainWaiting();
    // Whether the calling thread is running, right now, a call that thread `caller` waits on.
    static bool runsCallOf(std::thread::id caller);
    // Gives waiting and later calls their fallback. UI thread only (as is the destructor, which
    // closes too).
    void close();
    bool isClosed() const;

private:
    struct Pending {
        std::mutex lock;
        std::condition_variable_any done;
        bool finished = false;
        bool cancelled = false;
    };
    struct Item {
        std::function<void()> fn;
        std::shared_ptr<Pending> waiter;  // set for a call whose caller waits
        std::thread::id caller;
        bool fromUi = false;
        bool outsideWaits = false;
    };
    // Shared with the drain calls posted, which may run after the gate is gone.
    struct State {
        std::mutex lock;
        bool closed = false;
        std::deque<Item> items;
        std::vector<std::shared_ptr<Pending>> pending;
        // A turn for what a lock wait left is posted and has not run yet.
        std::atomic<bool> turnPosted{false};
    };

    // False (nothing queued) once closed.
    bool enqueue(std::function<void()> fn, std::shared_ptr<Pending> waiter,
                 bool outsideWaits = false);
    // True when something was left for the UI thread's own turns.
    static bool runQueued(State& state, bool waitingOnly);
    static void runItem(Item& item);
    // True when fn ran on the UI thread; false when the gate was closed first.
    bool runAndWait(std::function<void()> fn, bool outsideWaits = false);
    template <class R>
    R callOnUi(std::function<R()> fn, R fallback, bool outsideWaits);

    std::function<bool()> m_onUiThread;
    UiExecutor m_post;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <class R>
R CUiCallGate::call(std::function<R()> fn, R fallback) {
    return callOnUi<R>(std::move(fn), std::move(fallback), false);
}

template <class R>
R CUiCallGate::callOutsideWaits(std::function<R()> fn, R fallback) {
    return callOnUi<R>(std::move(fn), std::move(fallback), true);
}

template <class R>
R CUiCallGate::callOnUi(std::function<R()> fn, R fallback, bool outsideWaits) {
    if (isClosed())
        return fallback;
    if (m_onUiThread())
        return fn();
    // Owned by the queued function too: a dialog inside fn may outlast the waiting caller.
    auto result = std::make_shared<R>(fallback);
    return runAndWait([result, fn = std::move(fn)] { *result = fn(); }, outsideWaits) ? *result
                                                                                      : fallback;
}
