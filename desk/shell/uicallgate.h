#pragma once
// Runs calls that arrive on any thread on the user-interface thread. A call from the UI thread
// runs at once (queue() excepted); a call from another thread is posted and, when it returns a
// value, its caller waits for the result. close() opens the gate for good: calls still waiting and
// every later call get their fallback at once, so workers that the shut-down waits for never wait
// on the UI thread in turn.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CUiCallGate {
public:
    using Post = std::function<void(std::function<void()>)>;

    // onUiThread tells whether the calling thread is the UI thread; post queues a function to
    // run on it later.
    CUiCallGate(std::function<bool()> onUiThread, Post post);
    ~CUiCallGate();
    CUiCallGate(const CUiCallGate&) = delete;
    CUiCallGate& operator=(const CUiCallGate&) = delete;

    // Runs fn on the UI thread and returns its result; after close() returns fallback instead.
    template <class R>
    R call(std::function<R()> fn, R fallback);
    // Runs fn on the UI thread without waiting (at once when already there); dropped after
    // close().
    void post(std::function<void()> fn);
    // Runs fn on the UI thread later, also when called there: the caller's own work ends
    // before fn runs. Dropped after close().
    void queue(std::function<void()> fn);
    // Gives waiting and later calls their fallback. UI thread only (as is the destructor, which
    // closes too).
    void close();
    bool isClosed() const;

private:
    struct Pending {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        bool cancelled = false;
    };
    // True when fn ran on the UI thread; false when the gate was closed first.
    bool runAndWait(std::function<void()> fn);

    // Shared with the functions posted, which may run after the gate is gone.
    struct State {
        std::mutex lock;
        bool closed = false;
        std::vector<std::shared_ptr<Pending>> pending;
    };

    std::function<bool()> m_onUiThread;
    Post m_post;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <class R>
R CUiCallGate::call(std::function<R()> fn, R fallback) {
    if (isClosed())
        return fallback;
    if (m_onUiThread())
        return fn();
    // Owned by the posted function too: a dialog inside fn may outlast the waiting caller.
    auto result = std::make_shared<R>(fallback);
    return runAndWait([result, fn = std::move(fn)] { *result = fn(); }) ? *result : fallback;
}
