#include "host/link/thpool.h"

#include <algorithm>
#include <chrono>
#include <exception>

std::mutex CThPool::m_listLock;
std::mutex CThPool::m_parkLock;

namespace {

void eraseFrom(std::vector<CThread*>& list, CThread* thread) {
    list.erase(std::remove(list.begin(), list.end(), thread), list.end());
}

}  // namespace

CThread::CThread(CThPool* pool, bool madeForJob)
    : m_pool(pool), m_madeForJob(madeForJob), m_thread([this] { loop(); }) {}

CThread::~CThread() {
    if (m_thread.joinable())
        m_thread.join();
}

void CThread::start(CThTarget* job) {
    {
        std::lock_guard<std::mutex> hold(m_wakeLock);
        m_job = job;
    }
    m_wake.notify_one();
}

void CThread::tellToEnd() {
    m_runState = STATE_ENDING;
    m_pool = nullptr;
    {
        // Taken so that a worker between its test and its wait cannot miss the change.
        std::lock_guard<std::mutex> hold(m_wakeLock);
    }
    m_wake.notify_one();
}

void CThread::loop() {
    m_runState = STATE_RUNNING;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (m_madeForJob) {
        // Its caller hands the job over after getThread returns: without this wait the thread
        // could find no job yet and end, as more threads exist than are kept.
        std::unique_lock<std::mutex> wait(m_wakeLock);
        m_wake.wait(wait, [this] { return m_job != nullptr || m_runState == STATE_ENDING; });
    }
    while (m_runState != STATE_ENDING) {
        CThTarget* job = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_wakeLock);
            job = m_job;
            m_job = nullptr;
        }
        if (job) {
            try {
                job->run();
            } catch (...) {
                // A job's failure ends the job, not the worker.
            }
            if (job->m_deleteAfterRun)
                delete job;
        }

        {
            std::lock_guard<std::mutex> park(CThPool::m_parkLock);
            std::lock_guard<std::mutex> list(CThPool::m_listLock);
            if (!m_pool) {
                m_runState = STATE_ENDING;
                break;
            }
            if (m_pool->m_threadCount > m_pool->m_keepThreads) {
                // Counted out now, so that threads ending together never go below the number
                // kept; the pool joins this one later.
                eraseFrom(m_pool->m_threads, this);
                --m_pool->m_threadCount;
                m_pool->m_ended.push_back(this);
                m_runState = STATE_ENDING;
                break;
            }
            m_pool->m_idle.push_back(this);
        }

        std::unique_lock<std::mutex> wait(m_wakeLock);
        m_wake.wait(wait, [this] { return m_job != nullptr || m_runState == STATE_ENDING; });
    }
    std::lock_guard<std::mutex> hold(m_wakeLock);
    if (m_job && m_job->m_deleteAfterRun)
        delete m_job;  // handed over while the pool was ending: never started
    m_job = nullptr;
    // The pool joins and deletes this object: after counting it out, or at its own end.
}

CThPool::CThPool() {
    std::lock_guard<std::mutex> list(m_listLock);
    m_threads.push_back(new CThread(this, false));
    m_threadCount = 1;
}

CThPool::~CThPool() {
    std::vector<CThread*> all;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        m_maxThreads = 0;
        m_keepThreads = 0;
        for (CThread* thread : m_threads)
            thread->tellToEnd();
        all = m_threads;
        all.insert(all.end(), m_ended.begin(), m_ended.end());
        m_threads.clear();
        m_idle.clear();
        m_ended.clear();
        m_threadCount = 0;
    }
    // Each destructor joins: the pool returns only once every job has ended.
    for (CThread* thread : all)
        delete thread;
}

void CThPool::reapEnded() {
    std::vector<CThread*> ended;
    {
        std::lock_guard<std::mutex> list(m_listLock);
        ended.swap(m_ended);
    }
    for (CThread* thread : ended)
        delete thread;
}

CThread* CThPool::getThread() {
    reapEnded();
    std::lock_guard<std::mutex> list(m_listLock);
    if (!m_idle.empty()) {
        CThread* thread = m_idle.back();
        m_idle.pop_back();
        return thread;
    }
    if (m_threadCount < m_maxThreads) {
        auto* thread = new CThread(this, true);
        m_threads.push_back(thread);
        ++m_threadCount;
        return thread;
    }
    return nullptr;
}

int CThPool::getThreadCount() {
    std::lock_guard<std::mutex> list(m_listLock);
    return m_threadCount;
}

int CThPool::getIdleCount() {
    std::lock_guard<std::mutex> list(m_listLock);
    return static_cast<int>(m_idle.size());
}
