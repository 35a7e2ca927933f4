#pragma once
// Small POSIX socket helpers of the server link. Every failure leaves a socket error (Windows
// Sockets number) in the last error. Any thread; a descriptor is used by one thread at a time.
// Once the calling thread's work is asked to stop (common/workstop.h), connecting, receiving and
// sending fail at once, and a wait under way ends: -1 with 10004.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fax::host {

// The socket error of a call that ended because its work was asked to stop.
inline constexpr int WSA_STOPPED = 10004;

// Resolves a host name or dotted IPv4 text to an IPv4 address in network order. False with the
// resolver's socket error.
bool resolveIPv4(const std::string& host, std::uint32_t& address);

// A connected TCP socket to address:port (network order) within timeoutMs, blocking afterwards;
// -1 on failure (10060 when the time-out passed). The caller owns the descriptor.
int connectStream(std::uint32_t address, int port, int timeoutMs);

// Linger on for lingerSeconds and a send time-out of sendTimeoutMs. False with a socket error.
bool setStreamOptions(int fd, int lingerSeconds, int sendTimeoutMs);

// Receives up to size bytes, waiting at most timeoutMs for the first one. The count received,
// 0 at the end of the stream, -1 on failure (10060 after the time-out).
long receiveSome(int fd, void* buffer, std::size_t size, int timeoutMs);

// Sends as one blocking send call would under the socket's send time-out: the count sent (less
// than size only when the time-out or a failure came after a part) or -1 on failure. Never
// raises SIGPIPE.
long sendOnce(int fd, const void* data, std::size_t size);

// True while nothing arrived on the socket and the peer has neither closed nor reset it.
bool streamIsQuiet(int fd);

// Shuts both directions down and closes; -1 is ignored.
void closeStream(int fd);

// Sets the socket error for an errno value.
void setSocketErrorFromErrno(int err);

}  // namespace fax::host
