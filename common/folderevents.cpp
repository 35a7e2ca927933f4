#include "common/folderevents.h"

#include <deque>
#include <utility>

namespace fax::folderevents {

namespace {

struct Held {
    int levels = 0;
    bool running = false;
    std::deque<std::function<void()>> waiting;
};

thread_local Held held;

// What waited runs in order. An event may post again (it may call into a lock that holds
// events): that comes after the event has run, behind what was already waiting.
void runWaiting() {
    if (held.running)
        return;
    struct Running {
        Running() { held.running = true; }
        ~Running() { held.running = false; }
    } running;
    while (held.levels == 0 && !held.waiting.empty()) {
        std::function<void()> event = std::move(held.waiting.front());
        held.waiting.pop_front();
        event();
    }
}

}  // namespace

void hold() {
    ++held.levels;
}

void release() {
    if (held.levels > 0 && --held.levels == 0)
        runWaiting();
}

int suspend() {
    const int levels = held.levels;
    held.levels = 0;
    runWaiting();
    return levels;
}

void resume(int levels) {
    held.levels += levels;
}

void post(std::function<void()> event) {
    if (!event)
        return;
    if (held.levels > 0 || held.running)
        held.waiting.push_back(std::move(event));
    else
        event();
}

}  // namespace fax::folderevents
