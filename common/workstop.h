#pragma once
// The stop of the work a thread runs. Work run beside the user-interface thread puts its stop
// token here for as long as it runs; the libraries' blocking waits (sockets, a connection's
// lock) end early once that stop is requested, so that whoever stops the work and joins it
// never waits on the network. A thread without one never stops. Everything here is per thread.

#include <optional>
#include <stop_token>

namespace fax::workstop {

// Makes token the calling thread's stop for the scope's life; the one before comes back after.
class Scope {
public:
    explicit Scope(std::stop_token token);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    struct Wake {
        int fd;
        void operator()() const noexcept;
    };
    std::stop_token m_previous;
    int m_previousWake;
    int m_wake = -1;
    std::optional<std::stop_callback<Wake>> m_onStop;
};

// The calling thread's stop; a token that never stops when it has none.
std::stop_token current();
bool requested();
// A descriptor that turns readable once the calling thread's stop is requested, to poll()
// beside what a wait waits for; -1 when the thread has no stop or none could be made (a wait
// then looks at requested() in short slices).
int wakeDescriptor();

}  // namespace fax::workstop
