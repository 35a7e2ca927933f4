#pragma once
// The worker pool of the send-and-receive runs: at most five threads, one made with the pool.
// A job goes to an idle thread, else to a new thread while fewer than five exist, else it is
// dropped (getThread answers null and the caller deletes the job). After a job a thread ends
// when more than two threads exist, otherwise it parks on the idle list until the next job.
// Deleting the pool waits until every thread has left its loop, so no job outlives the pool.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CThPool;

// A unit of work run on a pool thread.
class CThTarget {
public:
    virtual ~CThTarget() = default;
    // The work; an escaping exception is swallowed by the worker.
    virtual void run() = 0;

    // The worker deletes the job after running it.
    bool m_deleteAfterRun = true;
};

class CThread {
public:
    static constexpr int STATE_MADE = 0;
    static constexpr int STATE_RUNNING = 1;
    static constexpr int STATE_ENDING = -1;

    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Hands the job over and wakes the thread; a job handed to a thread is always run (the
    // thread takes ownership when the job's delete-after-run flag is set).
    void start(CThTarget* job);

private:
    friend class CThPool;
    // A thread made for a job waits for it before it may park or end.
    CThread(CThPool* pool, bool madeForJob);

    void loop();
    // Tells the thread to end after its current job and wakes it. Pool's list lock held.
    void tellToEnd();

    std::atomic<int> m_runState{STATE_MADE};
    CThPool* m_pool;  // guarded by the pool's list lock; null once the pool is going away
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    CThTarget* m_job = nullptr;  // guarded by m_wakeLock
    bool m_madeForJob;
    std::thread m_thread;
};

class CThPool {
public:
    // Makes the first thread, which parks at once.
    CThPool();
    // Tells every thread to end after its job and waits for all of them.
    virtual ~CThPool();
    CThPool(const CThPool&) = delete;
    CThPool& operator=(const CThPool&) = delete;

    // An idle thread, a new one while fewer than the maximum exist, or null: then the caller
    // keeps (and deletes) its job. Any thread.
    CThread* getThread();
    // Threads that exist now, and those of them parked without a job. Any thread.
    int getThreadCount();
    int getIdleCount();

private:
    friend class CThread;

    // Joins and deletes threads that have left their loop. List lock not held.
    void reapEnded();

    int m_maxThreads = 5;
    int m_keepThreads = 2;
    int m_threadCount = 0;
    std::vector<CThread*> m_idle;     // newest last
    std::vector<CThread*> m_threads;  // every thread still counted
    std::vector<CThread*> m_ended;    // left their loop, not yet joined

    // The list lock guards the lists and the count; the parking lock is held by a worker while
    // it decides whether to park or end, and is always taken before the list lock.
    static std::mutex m_listLock;
    static std::mutex m_parkLock;
};
