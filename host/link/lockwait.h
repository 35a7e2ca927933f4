#pragma once
// A server connection's lock, made so that the user-interface thread never waits for a worker
// that waits for the UI thread. A worker may hold a connection's lock for a whole operation while
// it asks the UI thread something (a password, a message box, a folder event). The client sets a
// hook: while the UI thread waits for a connection's lock it runs the calls that workers wait on,
// so the holder goes on and releases the lock. And a call the UI thread runs for a worker that
// waits for it may take the locks that worker holds: the worker does nothing until the call ends,
// as if the call ran inside the worker's own operation.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fax::host {

struct LockWaitHook {
    // The owner of the hook; clearLockWaitHook() clears only its own.
    const void* owner = nullptr;
    // Whether the calling thread is the UI thread.
    std::function<bool()> onUiThread;
    // Runs the calls workers wait on; returns at once when there are none. UI thread.
    std::function<void()> runWaitingCalls;
    // Whether the calling thread runs, right now, a call that thread `worker` waits on.
    std::function<bool(std::thread::id worker)> runsCallOf;
};

// Any thread.
void setLockWaitHook(LockWaitHook hook);
void clearLockWaitHook(const void* owner);

// A re-entrant lock (BasicLockable). The UI thread waits in short slices, running the calls
// workers wait on in between; other threads simply wait. The folder events a thread raises while
// it holds the lock go out when its outermost level ends (common/folderevents.h), so the calls
// the UI thread runs while it waits are questions and message boxes, never view updates.
class CServerMutex {
public:
    CServerMutex() = default;
    CServerMutex(const CServerMutex&) = delete;
    CServerMutex& operator=(const CServerMutex&) = delete;

    void lock();
    void unlock();
    // As lock(), but a thread whose work is asked to stop (common/workstop.h) before the lock
    // comes free gives up: false, without the lock.
    bool lockUnlessStopped();

    // How long the UI thread waits before it runs waiting calls again.
    static constexpr auto WAIT_SLICE = std::chrono::milliseconds(20);

private:
    bool take(bool unlessStopped);
    void give();

    std::mutex m_state;
    std::condition_variable_any m_free;
    std::thread::id m_owner;
    int m_count = 0;
};

}  // namespace fax::host
