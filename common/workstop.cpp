#include "common/workstop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

namespace fax::workstop {

namespace {

thread_local std::stop_token t_stop;
thread_local int t_wake = -1;

}  // namespace

void Scope::Wake::operator()() const noexcept {
    // Runs on the thread that asks for the stop: a counter that cannot fill, never blocks.
    static_cast<void>(eventfd_write(fd, 1));
}

Scope::Scope(std::stop_token token) : m_previous(std::move(t_stop)), m_previousWake(t_wake) {
    if (token.stop_possible()) {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake >= 0)
            m_onStop.emplace(token, Wake{m_wake});
    }
    t_stop = std::move(token);
    t_wake = m_wake;
}

Scope::~Scope() {
    t_stop = std::move(m_previous);
    t_wake = m_previousWake;
    // Waits for a wake-up running on another thread before its descriptor goes.
    m_onStop.reset();
    if (m_wake >= 0)
        close(m_wake);
}

std::stop_token current() {
    return t_stop;
}

bool requested() {
    return t_stop.stop_requested();
}

int wakeDescriptor() {
    return t_wake;
}

}  // namespace fax::workstop
