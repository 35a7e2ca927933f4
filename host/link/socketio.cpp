/*
 * Opens TCP connections and moves bytes over them under time-outs, in a way that a stop request
 * can break into. Connecting, receiving and sending check for a stop first, then try the system
 * call without blocking, and wait in one shared poll loop when it cannot finish at once. The loop
 * answers ready, timed out, failed or stopped, and the caller turns that into a socket error and
 * its return value. Between calls the state lives in the socket itself: sendOnce reads back the
 * send time-out that setStreamOptions stored there.
 */
#include "host/link/socketio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "common/faxerrorhelper.h"
#include "common/workstop.h"
#include "platform/socketerrors.h"

namespace fax::host {

namespace {

constexpr int kWsaTimedOut = 10060;
// How often a wait without a wake descriptor looks whether its work was asked to stop.
constexpr int kStopLookMs = 20;

enum class SocketWait { Ready, TimedOut, Failed, Stopped };

// poll() for events on fd within timeoutMs (negative: no limit) that also ends once the calling
// thread's work is asked to stop. Failed leaves errno.
SocketWait waitOnSocket(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const std::stop_token stop = fax::workstop::current();
    // Work that cannot be stopped leaves this at -1, and poll then watches the socket alone.
    const int wake = stop.stop_possible() ? fax::workstop::wakeDescriptor() : -1;
    // Fixed before the loop, so interrupted or shortened polls do not start the time-out again.
    // With a negative timeoutMs the value goes unused.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (stop.stop_requested())
            return SocketWait::Stopped;
        int left = -1;
        if (timeoutMs >= 0) {
            // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would spin on zero
            // waits until the deadline.
            const auto rest =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = static_cast<int>(std::max<decltype(rest)>(rest, 0));
        }
        // With nothing to wake poll, the wait is cut into slices: 50 ms becomes about 20, 20 and
        // 10, with a look at the stop token before each.
        if (stop.stop_possible() && wake < 0)
            left = left < 0 ? kStopLookMs : std::min(left, kStopLookMs);
        pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int ready = poll(p, wake >= 0 ? 2 : 1, left);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return SocketWait::Failed;
        }
        // poll also reports errors and hang-ups here without being asked, so Ready means that the
        // next call on the socket will not block, not that it will succeed. An event on the wake
        // descriptor alone falls through to the stop test at the top.
        if (p[0].revents != 0)
            return SocketWait::Ready;
        // A stop that arrives just as the time runs out goes round once more and is reported as
        // Stopped.
        if (timeoutMs >= 0 && Clock::now() >= deadline && !stop.stop_requested())
            return SocketWait::TimedOut;
    }
}

bool failIfStopped() {
    if (!fax::workstop::requested())
        return false;
    FaxErrorHelper::setSocketException(WSA_STOPPED);
    return true;
}

bool setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    // The second call is skipped when the mode is already right. On failure errno is left for the
    // caller.
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

void setSocketErrorFromErrno(int err) {
    FaxErrorHelper::setSocketException(fax::platform::wsaErrorFromErrno(err));
}

bool resolveIPv4(const std::string& host, std::uint32_t& address) {
    in_addr dotted{};
    // Dotted text is converted here without asking the resolver; s_addr is already in network
    // order.
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
        address = dotted.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr) {
        // errno goes along because getaddrinfo reports some failures as a system error whose
        // detail is there.
        FaxErrorHelper::setSocketException(fax::platform::wsaErrorFromGai(rc, errno));
        if (result)
            freeaddrinfo(result);
        return false;
    }
    // The first address is taken, and copied out before the list is freed. The AF_INET hint is
    // what makes this cast valid.
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

int connectStream(std::uint32_t address, int port, int timeoutMs) {
    if (failIfStopped())
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        setSocketErrorFromErrno(errno);
        return -1;
    }
    // Takes the error by value, so that close cannot change errno before it has been recorded.
    auto fail = [fd](int err) {
        setSocketErrorFromErrno(err);
        close(fd);
        return -1;
    };
    // A blocking connect would follow the system's own time limit; non-blocking, it returns
    // EINPROGRESS and the wait below sets the limit.
    if (!setBlocking(fd, false))
        return fail(errno);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        switch (waitOnSocket(fd, POLLOUT, timeoutMs)) {
            case SocketWait::Ready:
                break;
            case SocketWait::Failed:
                return fail(errno);
            case SocketWait::TimedOut:
                FaxErrorHelper::setSocketException(kWsaTimedOut);
                close(fd);
                return -1;
            case SocketWait::Stopped:
                FaxErrorHelper::setSocketException(WSA_STOPPED);
                close(fd);
                return -1;
        }
        // Writable means that the attempt has ended, not that it worked: a refused connection also
        // gets here, and SO_ERROR holds its result.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            return fail(errno);
        if (soError != 0)
            return fail(soError);
    }
    if (!setBlocking(fd, true))
        return fail(errno);
    return fd;
}

bool setStreamOptions(int fd, int lingerSeconds, int sendTimeoutMs) {
    linger lg{1, lingerSeconds};
    // 2500 ms becomes 2 s and 500000 microseconds; the microsecond field must stay below one
    // million.
    timeval tv{sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        setSocketErrorFromErrno(errno);
        return false;
    }
    return true;
}

long receiveSome(int fd, void* buffer, std::size_t size, int timeoutMs) {
    if (failIfStopped())
        return -1;
    for (;;) {
        // Data already waiting costs one call; otherwise wait for it with a time-out.
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            setSocketErrorFromErrno(errno);
            return -1;
        }
        switch (waitOnSocket(fd, POLLIN, timeoutMs)) {
            // Back to recv, which then yields the data, the end of the stream or the pending
            // error.
            case SocketWait::Ready:
                break;
            case SocketWait::Failed:
                setSocketErrorFromErrno(errno);
                return -1;
            case SocketWait::TimedOut:
                FaxErrorHelper::setSocketException(kWsaTimedOut);
                return -1;
            case SocketWait::Stopped:
                FaxErrorHelper::setSocketException(WSA_STOPPED);
                return -1;
        }
    }
}

long sendOnce(int fd, const void* data, std::size_t size) {
    if (failIfStopped())
        return -1;
    // As a blocking send under the socket's send time-out: what fits goes at once, the rest as
    // room comes, and a time-out after a part ends with that part.
    timeval limit{};
    socklen_t length = sizeof limit;
    if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, &length) != 0) {
        setSocketErrorFromErrno(errno);
        return -1;
    }
    // 2 s and 500000 microseconds give 2500 ms. Zero means no time-out, as it does for the socket
    // option.
    const long long limitMs = static_cast<long long>(limit.tv_sec) * 1000 + limit.tv_usec / 1000;
    // One deadline covers the whole call, however many pieces the data goes out in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Bytes already accepted are reported as a short count, without setting an error.
            if (sent > 0)
                break;
            setSocketErrorFromErrno(errno);
            return -1;
        }
        int left = -1;
        if (limitMs > 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            left = static_cast<int>(std::max<decltype(rest)>(rest, 0));
        }
        // Once the time is used up, the call ends without another poll.
        const SocketWait wait = left == 0 ? SocketWait::TimedOut : waitOnSocket(fd, POLLOUT, left);
        if (wait == SocketWait::Ready)
            continue;
        // Unlike a time-out or failure, a stop gives -1 even after a part was sent, so the caller
        // cannot tell how much went out.
        if (wait == SocketWait::Stopped) {
            FaxErrorHelper::setSocketException(WSA_STOPPED);
            return -1;
        }
        if (sent > 0)
            break;
        setSocketErrorFromErrno(wait == SocketWait::Failed ? errno : ETIMEDOUT);
        return -1;
    }
    return static_cast<long>(sent);
}

bool streamIsQuiet(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Unread data, a close by the peer, a socket error and a failed poll all make this false.
    return ready == 0;
}

void closeStream(int fd) {
    if (fd < 0)
        return;
    // Ends the connection even if a duplicate descriptor still refers to the socket, which close
    // alone would not do.
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

}  // namespace fax::host
