/*
 * Checks how errno values and getaddrinfo() results are turned into Windows socket error numbers.
 * Two tables of fixed pairs share one row type, and a third test feeds in the errno of a real
 * refused connection, so the mapping is also tried on what the system reports.
 */
#include "platform/socketerrors.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

struct Row {
    const char* name;
    // An errno value in the first table, an EAI_ result in the second.
    int code;
    int wsa;
};

TEST(SocketErrors, ErrnoValues) {
    // The mapping is not one to one: ECONNRESET and EPIPE both become 10054. A code without a
    // socket meaning, such as ENOENT, and a number that is no errno at all both fall back to
    // 10107.
    const Row rows[] = {
        {"none", 0, 0},
        {"refused", ECONNREFUSED, 10061},
        {"timedOut", ETIMEDOUT, 10060},
        {"hostUnreachable", EHOSTUNREACH, 10065},
        {"netUnreachable", ENETUNREACH, 10051},
        {"reset", ECONNRESET, 10054},
        {"brokenPipe", EPIPE, 10054},
        {"addressInUse", EADDRINUSE, 10048},
        {"addressNotAvailable", EADDRNOTAVAIL, 10049},
        {"wouldBlock", EWOULDBLOCK, 10035},
        {"inProgress", EINPROGRESS, 10036},
        {"notConnected", ENOTCONN, 10057},
        {"aborted", ECONNABORTED, 10053},
        {"interrupted", EINTR, 10004},
        {"notASocket", ENOTSOCK, 10038},
        {"noBuffers", ENOBUFS, 10055},
        {"noMemory", ENOMEM, 8},
        {"noSocketMeaning", ENOENT, 10107},
        {"unknownNumber", 99999, 10107},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fax::platform::wsaErrorFromErrno(row.code), row.wsa);
    }
}

TEST(SocketErrors, ResolverResults) {
    const Row rows[] = {
        {"none", 0, 0},
        {"unknownHost", EAI_NONAME, 11001},
        {"tryAgain", EAI_AGAIN, 11002},
        {"unrecoverable", EAI_FAIL, 11003},
        {"noData", EAI_NODATA, 11004},
        {"family", EAI_FAMILY, 10047},
        {"service", EAI_SERVICE, 10109},
        {"memory", EAI_MEMORY, 8},
        {"unknownResult", -9999, 11003},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second argument is the errno that goes with EAI_SYSTEM. It is 0 here, as no row of
        // the table uses that result.
        EXPECT_EQ(fax::platform::wsaErrorFromGai(row.code, 0), row.wsa);
    }
    // A system failure of the resolver carries its errno.
    EXPECT_EQ(fax::platform::wsaErrorFromGai(EAI_SYSTEM, ETIMEDOUT), 10060);
    // Without an errno the system failure says nothing more, so it ends at 11003 like an unknown
    // result.
    EXPECT_EQ(fax::platform::wsaErrorFromGai(EAI_SYSTEM, 0), 11003);
}

// What the kernel really answers for a closed loopback port.
TEST(SocketErrors, RefusedLoopbackConnect) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The address was bound with port 0, which lets the kernel pick a free port. This call writes
    // the chosen port back into addr, where the connect below finds it.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    close(listener);  // the port is now closed

    const int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    const int rc = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Saved at once, because close() may change errno.
    const int err = errno;
    close(s);
    ASSERT_NE(rc, 0);
    EXPECT_EQ(fax::platform::wsaErrorFromErrno(err), 10061);
}

}  // namespace
