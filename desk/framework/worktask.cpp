/*
 * Each launch makes one Run record shared by the task, its thread and the delivery queued for the
 * UI thread, so that delivery can still read its flags after the task is gone. stop() clears
 * wanted and signals the token; the queued call then skips the result but still sets settled.
 */
#include "desk/framework/worktask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "common/workstop.h"

namespace {

void postToApplication(std::function<void()> fn) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

CWorkReceiver::CWorkReceiver(const QObject* object)
    : m_alive(
          [guard = QPointer<QObject>(const_cast<QObject*>(object))] { return !guard.isNull(); }) {}

CWorkTask::CWorkTask(UiExecutor toUi)
    : m_toUi(toUi ? std::move(toUi) : UiExecutor(&postToApplication)) {}

CWorkTask::~CWorkTask() {
    stop();
    wait();
}

void CWorkTask::launch(std::function<Delivery(std::stop_token)> work, CWorkReceiver receiver) {
    // The old Run has to be marked unwanted before m_run is replaced: afterwards stop() could no
    // longer reach it, and its queued result would still be delivered.
    stop();
    wait();
    auto run = std::make_shared<Run>(std::move(receiver));
    m_run = run;
    m_thread = std::jthread([run, work = std::move(work), toUi = m_toUi](std::stop_token stop) {
        Delivery deliver;
        {
            // The libraries' waits under this work end once it is asked to stop.
            const fax::workstop::Scope scope(stop);
            deliver = work(stop);
        }
        toUi([run, deliver = std::move(deliver)] {
            // The delivery may end the task: only what this call holds is used after it.
            if (run->wanted && run->receiver.alive())
                deliver();
            run->settled = true;
        });
    });
}

void CWorkTask::stop() {
    if (!m_run)
        return;
    m_run->wanted = false;
    m_thread.request_stop();
}

void CWorkTask::wait() {
    if (m_thread.joinable())
        m_thread.join();
}

bool CWorkTask::done() const {
    // Joining the thread does not make this true; settled changes only when the queued call runs.
    return !m_run || m_run->settled;
}

std::stop_token CWorkTask::currentStop() {
    return fax::workstop::current();
}
