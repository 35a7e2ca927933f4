#include "host/link/socketio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "common/faxerrorhelper.h"
#include "platform/socketerrors.h"

namespace fax::host {

namespace {

constexpr int kWsaTimedOut = 10060;

bool setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || fcntl(fd, F_SETFL, wanted) == 0;
}

}  // namespace

void setSocketErrorFromErrno(int err) {
    FaxErrorHelper::setSocketException(fax::platform::wsaErrorFromErrno(err));
}

bool resolveIPv4(const std::string& host, std::uint32_t& address) {
    in_addr dotted{};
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
        FaxErrorHelper::setSocketException(fax::platform::wsaErrorFromGai(rc, errno));
        if (result)
            freeaddrinfo(result);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

int connectStream(std::uint32_t address, int port, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        setSocketErrorFromErrno(errno);
        return -1;
    }
    auto fail = [fd](int err) {
        setSocketErrorFromErrno(err);
        close(fd);
        return -1;
    };
    if (!setBlocking(fd, false))
        return fail(errno);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS)
            return fail(errno);
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return fail(errno);
        if (ready == 0) {
            FaxErrorHelper::setSocketException(kWsaTimedOut);
            close(fd);
            return -1;
        }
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
    timeval tv{sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        setSocketErrorFromErrno(errno);
        return false;
    }
    return true;
}

long receiveSome(int fd, void* buffer, std::size_t size, int timeoutMs) {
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
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            setSocketErrorFromErrno(errno);
            return -1;
        }
        if (ready == 0) {
            FaxErrorHelper::setSocketException(kWsaTimedOut);
            return -1;
        }
    }
}

long sendOnce(int fd, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        setSocketErrorFromErrno(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
        return -1;
    }
    return static_cast<long>(n);
}

bool streamIsQuiet(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void closeStream(int fd) {
    if (fd < 0)
        return;
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

}  // namespace fax::host
