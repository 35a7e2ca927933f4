/*
 * Runs the work on a jthread and posts its completion to the context's event loop; a weak
 * reference to m_alive tells a queued completion whether the worker is still there.
 */
#include "desk/viewer/pages/pageworker.h"

#include <QMetaObject>
#include <QObject>

CPageWorker::CPageWorker(QObject* context, std::function<void(std::stop_token)> work,
                         std::function<void()> done)
    : m_alive(std::make_shared<int>(0)) {
    std::weak_ptr<int> alive = m_alive;
    auto completion = [alive, done = std::move(done)] {
        if (std::shared_ptr<int> held = alive.lock())
            done();
    };
    m_thread = std::jthread([context, work = std::move(work),
                             completion = std::move(completion)](std::stop_token stop) mutable {
        work(stop);
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(context, std::move(completion), Qt::QueuedConnection);
    });
}

CPageWorker::~CPageWorker() {
    stopAndWait();
}

void CPageWorker::stopAndWait() {
    // Released before the join, so a completion already queued finds nothing to lock and skips
    // done.
    m_alive.reset();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // A thread cannot join itself, so a call from inside the work detaches it.
        if (m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
        else
            m_thread.detach();
    }
}
