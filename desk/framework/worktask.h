#pragma once
// Work beside the user-interface thread. A task runs one piece of work at a time on a thread of
// its own and hands the work's result to the UI thread, where it reaches its receiver only if
// the receiver and the task both still exist and the task was neither stopped nor started again
// meanwhile (otherwise the result is dropped there).
//
// The rule at shut-down: whoever owns a task ends it before what the work uses goes; the
// destructor asks the work to stop and joins its thread, and never runs the event loop while it
// waits. So work must end by itself once asked to stop, without the UI thread: it watches its
// stop token wherever it waits, and it asks the UI thread only through the UI call gate, whose
// calls end with their cancel answer once the calling task is asked to stop (or the gate is
// closed). The token is the work's thread stop (common/workstop.h) while it runs, so the server
// link's waits (connecting, replies, transfers, a connection's lock) end too. Tasks end before
// the application object.

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

#include "uiexecutor.h"

class QObject;

// Tells, on the UI thread, whether the receiver of a result still exists: a QObject (until it is
// destroyed) or an object owned by shared pointers (until the last one goes).
class CWorkReceiver {
public:
    CWorkReceiver(const QObject* object);
    template <class T>
    CWorkReceiver(std::weak_ptr<T> owner)
        : m_alive([owner = std::move(owner)] { return !owner.expired(); }) {}
    template <class T>
    CWorkReceiver(const std::shared_ptr<T>& owner) : CWorkReceiver(std::weak_ptr<T>(owner)) {}

    bool alive() const { return m_alive(); }

private:
    std::function<bool()> m_alive;
};

class CWorkTask {
public:
    // Results reach the UI thread through toUi; by default through the application's event loop
    // (dropped when there is no application object).
    explicit CWorkTask(UiExecutor toUi = {});
    // Asks the work to stop and joins its thread. UI thread.
    ~CWorkTask();
    CWorkTask(const CWorkTask&) = delete;
    CWorkTask& operator=(const CWorkTask&) = delete;

    // Ends the work running (stop and join), then runs work(stop) on a new thread; its result
    // is handed to deliver(result) on the UI thread under the rule above. The work must not
    // throw. UI thread.
    template <class Work, class Deliver>
    void start(Work work, CWorkReceiver receiver, Deliver deliver);
    // Asks the work to stop; its result will not be delivered. UI thread.
    void stop();
    // Waits until the work has returned (its result may still be on its way). UI thread.
    void wait();
    // True when no work was started, or its result has been delivered or dropped.
    bool done() const;

    // The stop token of the task whose work runs on the calling thread; elsewhere a token that
    // never stops.
    static std::stop_token currentStop();

private:
    struct Run {
        explicit Run(CWorkReceiver r) : receiver(std::move(r)) {}
        CWorkReceiver receiver;
        // The task exists and was neither stopped nor started again.
        std::atomic<bool> wanted{true};
        // The result was delivered or dropped on the UI thread.
        std::atomic<bool> settled{false};
    };
    using Delivery = std::function<void()>;
    void launch(std::function<Delivery(std::stop_token)> work, CWorkReceiver receiver);

    UiExecutor m_toUi;
    std::shared_ptr<Run> m_run;
    std::jthread m_thread;
};

template <class Work, class Deliver>
void CWorkTask::start(Work work, CWorkReceiver receiver, Deliver deliver) {
    using Result = std::invoke_result_t<Work&, std::stop_token>;
    static_assert(!std::is_void_v<Result>, "the work returns the result it delivers");
    // Shared so that move-only work, results and receivers fit into std::function.
    auto owned = std::make_shared<Work>(std::move(work));
    auto to = std::make_shared<Deliver>(std::move(deliver));
    launch(
        [owned, to](std::stop_token stop) -> Delivery {
            auto result = std::make_shared<Result>((*owned)(stop));
            return [to, result] { (*to)(std::move(*result)); };
        },
        std::move(receiver));
}
