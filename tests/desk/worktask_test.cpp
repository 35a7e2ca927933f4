// Work beside the user-interface thread: a result reaches its receiver on the UI thread only
// while the receiver and the task both exist; stopping, joining and shut-down never need the UI
// thread, also when the work waits on it.
#include <poll.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/workstop.h"
#include "desk/framework/uicallgate.h"
#include "desk/framework/worktask.h"

namespace {

// The test's own thread is the UI thread: what is posted to it waits here for a turn.
class UiTurns {
public:
    ~UiTurns() { discard(); }

    UiExecutor executor() {
        return [this](std::function<void()> fn) {
            std::lock_guard guard(m_lock);
            m_calls.push_back(std::move(fn));
            m_posted.notify_all();
        };
    }
    bool onUiThread() const { return std::this_thread::get_id() == m_ui; }
    // Waits, within a generous bound, until n calls wait for a turn.
    bool waitPosted(std::size_t n) {
        std::unique_lock guard(m_lock);
        return m_posted.wait_for(guard, std::chrono::seconds(30),
                                 [&] { return m_calls.size() >= n; });
    }
    // Runs the calls waiting, and those they post, in order.
    void runAll() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard guard(m_lock);
                if (m_calls.empty())
                    return;
                fn = std::move(m_calls.front());
                m_calls.pop_front();
            }
            fn();
        }
    }
    // Drops the calls waiting, as an application that goes does.
    void discard() {
        std::deque<std::function<void()>> gone;
        std::lock_guard guard(m_lock);
        gone.swap(m_calls);
    }

private:
    const std::thread::id m_ui = std::this_thread::get_id();
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
};

// A result that counts its living copies: a dropped result is freed, never lost or kept.
struct Counted {
    static inline std::atomic<int> living{0};
    explicit Counted(std::string v) : value(std::move(v)) { ++living; }
    Counted(const Counted& other) : value(other.value) { ++living; }
    ~Counted() { --living; }
    std::string value;
};

using Listing = std::unique_ptr<Counted>;

TEST(WorkTask, TheResultReachesTheReceiverOnTheUiThreadOnItsTurn) {
    UiTurns ui;
    auto receiver = std::make_shared<int>(0);
    std::vector<std::string> delivered;
    std::thread::id workedOn;
    bool deliveredOnUi = false;
    {
        CWorkTask task(ui.executor());
        EXPECT_TRUE(task.done()) << "a task that never ran has nothing on its way";
        task.start(
            [&workedOn](std::stop_token) {
                workedOn = std::this_thread::get_id();
                return std::make_unique<Counted>("listed");
            },
            receiver,
            [&](Listing listing) {
                deliveredOnUi = ui.onUiThread();
                delivered.push_back(listing->value);
            });
        ASSERT_TRUE(ui.waitPosted(1));
        task.wait();
        // The work has returned; its result waits for the UI thread's turn.
        EXPECT_TRUE(delivered.empty());
        EXPECT_FALSE(task.done());
        ui.runAll();
        EXPECT_TRUE(task.done());
    }
    EXPECT_EQ(delivered, std::vector<std::string>{"listed"});
    EXPECT_TRUE(deliveredOnUi);
    EXPECT_NE(workedOn, std::this_thread::get_id());
    EXPECT_EQ(Counted::living, 0);
}

// Whatever happens between the work's end and the UI thread's turn, a result that must not
// arrive is freed without reaching anyone; a task started again delivers only its new result.
TEST(WorkTask, AResultIsDroppedWhenItsReceiverOrItsTaskIsGone) {
    struct Scene {
        std::unique_ptr<CWorkTask> task;
        std::shared_ptr<int> owner = std::make_shared<int>(0);
        std::unique_ptr<QObject> object = std::make_unique<QObject>();
        std::vector<std::string> delivered;
        void deliver(Listing listing) { delivered.push_back(listing->value); }
    };
    const struct {
        const char* name;
        bool objectReceiver;
        std::function<void(Scene&)> between;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing happens", false, [](Scene&) {}, {"first"}},
        {"receiver owned by shared pointers, all gone",
         false,
         [](Scene& s) { s.owner.reset(); },
         {}},
        {"receiver a QObject, destroyed", true, [](Scene& s) { s.object.reset(); }, {}},
        {"task destroyed", false, [](Scene& s) { s.task.reset(); }, {}},
        {"task stopped after its work returned", false, [](Scene& s) { s.task->stop(); }, {}},
        {"task started again",
         false,
         [](Scene& s) {
             s.task->start([](std::stop_token) { return std::make_unique<Counted>("second"); },
                           s.owner, [&s](Listing listing) { s.deliver(std::move(listing)); });
         },
         {"second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiTurns ui;
        Scene scene;
        scene.task = std::make_unique<CWorkTask>(ui.executor());
        auto deliver = [&scene](Listing listing) { scene.deliver(std::move(listing)); };
        auto work = [](std::stop_token) { return std::make_unique<Counted>("first"); };
        if (c.objectReceiver)
            scene.task->start(work, scene.object.get(), deliver);
        else
            scene.task->start(work, std::weak_ptr<int>(scene.owner), deliver);
        ASSERT_TRUE(ui.waitPosted(1));
        c.between(scene);
        if (scene.task)
            scene.task->wait();
        ui.runAll();
        EXPECT_EQ(scene.delivered, c.expected);
        scene.task.reset();
        ui.runAll();
        EXPECT_EQ(Counted::living, 0);
    }
}

// Stop and wait end work that waits for nothing but its stop, and so does the destructor, with
// no turn of the UI thread; the stopped work's result never arrives.
TEST(WorkTask, StopAndWaitEndTheWorkWithoutTheUiThread) {
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "destructor" : "stop, then wait");
        UiTurns ui;
        auto receiver = std::make_shared<int>(0);
        std::promise<void> started;
        std::atomic<bool> sawStop{false};
        bool delivered = false;
        {
            CWorkTask task(ui.executor());
            task.start(
                [&](std::stop_token stop) {
                    std::mutex lock;
                    std::condition_variable_any wake;
                    std::unique_lock guard(lock);
                    started.set_value();
                    wake.wait(guard, stop, [] { return false; });
                    sawStop = stop.stop_requested() && CWorkTask::currentStop().stop_requested();
                    return 1;
                },
                receiver, [&delivered](int) { delivered = true; });
            ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)),
                      std::future_status::ready);
            if (!byDestructor) {
                task.stop();
                task.wait();
                EXPECT_TRUE(sawStop);
            }
        }
        EXPECT_TRUE(sawStop);
        ui.runAll();
        EXPECT_FALSE(delivered);
    }
    EXPECT_FALSE(CWorkTask::currentStop().stop_possible()) << "the UI thread runs no task";
}

// The libraries' waits under a task's work (the server link's sockets) watch the thread's stop,
// not the token handed to the work: a task that goes ends such a wait without its time-out.
TEST(WorkTask, TheLibrariesWaitsUnderTheWorkEndWhenTheTaskGoes) {
    UiTurns ui;
    auto receiver = std::make_shared<int>(0);
    std::promise<void> started;
    std::atomic<int> woken{-1};
    std::atomic<bool> sawStop{false};
    std::chrono::steady_clock::duration took{};
    {
        CWorkTask task(ui.executor());
        task.start(
            [&](std::stop_token) {
                pollfd wake{fax::workstop::wakeDescriptor(), POLLIN, 0};
                started.set_value();
                woken = poll(&wake, 1, 10000);
                sawStop = fax::workstop::requested();
                return 1;
            },
            receiver, [](int) {});
        ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)),
                  std::future_status::ready);
        const auto asked = std::chrono::steady_clock::now();
        task.stop();
        task.wait();
        took = std::chrono::steady_clock::now() - asked;
    }
    EXPECT_EQ(woken, 1) << "the wake descriptor turned readable";
    EXPECT_TRUE(sawStop);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(fax::workstop::current().stop_possible()) << "the UI thread has no stop";
}

// Work that asks the UI thread through the call gate while its owner goes: the owner's thread
// is the UI thread and joins without running the question, which gets its cancel answer and
// never runs later; a question after the stop is answered at once.
TEST(WorkTask, AStoppedTasksQuestionsToTheUiThreadGetTheirCancelAnswer) {
    UiTurns ui;
    CUiCallGate gate([&ui] { return ui.onUiThread(); }, ui.executor());
    auto receiver = std::make_shared<int>(0);
    std::atomic<int> asked{0};
    std::atomic<int> answers{0};
    std::vector<int> got;
    // Should the owner's join wait for the UI thread, the gate is closed after a generous bound:
    // the test then fails instead of hanging.
    std::promise<void> joined;
    std::thread watchdog([&gate, ended = joined.get_future()] {
        if (ended.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            gate.close();
    });
    {
        CWorkTask task(ui.executor());
        task.start(
            [&](std::stop_token) {
                std::vector<int> out;
                for (int i = 0; i < 2; ++i)
                    out.push_back(gate.call<int>(
                        [&] {
                            ++answers;
                            return 1;
                        },
                        -1));
                got = out;
                return 0;
            },
            receiver, [](int) {});
        EXPECT_TRUE(ui.waitPosted(1)) << "the first question is on its way";
    }
    joined.set_value();
    watchdog.join();
    EXPECT_EQ(got, (std::vector<int>{-1, -1}));
    ui.runAll();
    EXPECT_EQ(answers, 0) << "a question whose worker stopped ran late";
    ASSERT_FALSE(gate.isClosed()) << "the owner's join waited for the UI thread";
    // The gate answers other callers as before.
    std::thread other([&] { asked = gate.call<int>([] { return 5; }, -1); });
    ASSERT_TRUE(ui.waitPosted(1));
    ui.runAll();
    other.join();
    EXPECT_EQ(asked, 5);
    gate.close();
}

// The owner of several tasks goes while their results wait for the UI thread, and the
// application's queue is then run or dropped: nothing arrives, every result is freed once.
TEST(WorkTask, ShutDownWithResultsInFlight) {
    for (const bool queueRuns : {true, false}) {
        SCOPED_TRACE(queueRuns ? "the queue runs after the owner" : "the queue is dropped");
        UiTurns ui;
        auto receiver = std::make_shared<int>(0);
        int delivered = 0;
        {
            std::vector<std::unique_ptr<CWorkTask>> tasks;
            for (int i = 0; i < 8; ++i) {
                tasks.push_back(std::make_unique<CWorkTask>(ui.executor()));
                tasks.back()->start(
                    [i](std::stop_token) {
                        return std::make_unique<Counted>("record " + std::to_string(i));
                    },
                    receiver, [&delivered](Listing) { ++delivered; });
            }
            ASSERT_TRUE(ui.waitPosted(8));
        }
        if (queueRuns)
            ui.runAll();
        else
            ui.discard();
        EXPECT_EQ(delivered, 0);
        EXPECT_EQ(Counted::living, 0);
    }
}

// Starts, stops and turns of the UI thread in a loop: only the results of runs that were last
// when their turn came arrive, each once, in order.
TEST(WorkTask, RepeatedStartsDeliverOnlyTheCurrentRun) {
    UiTurns ui;
    auto receiver = std::make_shared<int>(0);
    std::vector<int> delivered;
    std::vector<int> expected;
    {
        CWorkTask task(ui.executor());
        constexpr int kRuns = 300;
        for (int i = 0; i < kRuns; ++i) {
            task.start(
                [i](std::stop_token stop) {
                    // Some runs are still working when the next start stops them.
                    for (int spin = 0; spin < i % 50 && !stop.stop_requested(); ++spin)
                        std::this_thread::yield();
                    return i;
                },
                receiver, [&delivered](int value) { delivered.push_back(value); });
            if (i % 7 == 3)
                task.stop();
            if (i % 5 == 0 || i == kRuns - 1) {
                task.wait();
                ui.runAll();
                if (i % 7 != 3)
                    expected.push_back(i);
            }
        }
        EXPECT_TRUE(task.done());
    }
    EXPECT_EQ(delivered, expected);
}

// Through the application's event loop (the default way to the UI thread): the result arrives
// while the receiving object lives and never after it has gone.
TEST(WorkTask, TheApplicationsEventLoopCarriesTheResult) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt is not built with the thread sanitizer, which then misses its locks";
#endif
    int argc = 1;
    char name[] = "worktask_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto receiver = std::make_unique<QObject>();
    std::vector<std::string> delivered;
    CWorkTask task;
    task.start([](std::stop_token) { return std::string("one"); }, receiver.get(),
               [&delivered](std::string value) { delivered.push_back(value); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.done(); }, 30000));
    EXPECT_EQ(delivered, std::vector<std::string>{"one"});

    task.start([](std::stop_token) { return std::string("two"); }, receiver.get(),
               [&delivered](std::string value) { delivered.push_back(value); });
    task.wait();
    receiver.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.done(); }, 30000));
    EXPECT_EQ(delivered, std::vector<std::string>{"one"});
}

}  // namespace
