#pragma once
// Folder events held back while a thread holds a lock that the client's sink must not run
// under: the sink may wait for the user-interface thread, and that thread may be waiting for
// the same lock. While a thread holds events, whatever it posts (the folder events of
// CFaxFolder, view updates) waits in order and runs when its outermost hold ends or is
// suspended; otherwise it runs at once. A folder removed from its parent while events are held
// is deleted after the events posted before, so an event never names a deleted folder; its
// owner closes what it holds before removing it. Everything here is per thread.

#include <functional>

namespace fax::folderevents {

// One level more.
void hold();
// One level less; the last runs what waited.
void release();
// Takes every level away for a while and runs what waited; returns the levels for resume.
int suspend();
void resume(int levels);
// Runs the event now, or after the holds when the thread holds events.
void post(std::function<void()> event);

}  // namespace fax::folderevents
