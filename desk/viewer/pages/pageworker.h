#pragma once
// One transformation of a page image beside the user-interface thread: the work runs on a
// thread of its own with a stop token; its completion runs on the context object's thread only
// while this object and the context still exist. Destroying it stops the work and waits for
// the thread.

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

class QObject;

class CPageWorker {
public:
    // `work` runs on the worker thread; `done` afterwards on `context`'s thread (which runs a Qt
    // event loop), unless this object or the context is gone by then. `context` is borrowed.
    CPageWorker(QObject* context, std::function<void(std::stop_token)> work,
                std::function<void()> done);
    ~CPageWorker();
    CPageWorker(const CPageWorker&) = delete;
    CPageWorker& operator=(const CPageWorker&) = delete;

    // Asks the work to stop and waits for the thread; `done` will not run.
    void stopAndWait();

private:
    std::shared_ptr<int> m_alive;  // the completion runs only while this is held here
    std::jthread m_thread;
};
