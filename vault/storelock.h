#pragma once
// The local store's lock: recursive for the thread that holds it, and able to step aside while
// that thread calls out of the store (the server link may wait for its own workers, which come
// back into the store). Any thread. Folder events raised under the lock wait until the thread
// lets it go (or steps aside), so the client's sink never runs under it.

#include <condition_variable>
#include <mutex>
#include <thread>

class CStoreLock {
public:
    void lock();
    void unlock();

    // Releases every level the calling thread holds for the scope's lifetime and takes them back
    // at its end; the events that waited go out at its start. Nothing happens when the thread
    // holds none.
    class Released {
    public:
        explicit Released(CStoreLock* lock);
        ~Released();
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        CStoreLock* m_lock;
        int m_depth = 0;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_depth = 0;
};
