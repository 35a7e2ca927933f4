/*
 * Turns socket and resolver failure codes into Windows Sockets numbers with a single constant
 * table. Each row carries a tag for the numbering its code comes from, and both public functions
 * go through the same search with their own tag and their own fallback. Success is settled before
 * the search, since the table has no row for zero. The resolver function hands over to the errno
 * one when the resolver reports a system error. Nothing here changes after start, so calls need no
 * order.
 */
#include "platform/socketerrors.h"

#include <netdb.h>

#include <cerrno>

namespace fax::platform {
namespace {

// Keeps errno values and EAI_ values apart: the two numberings are independent, so the same
// integer could mean something different in each.
enum class Source { Errno, Resolver };

struct Row {
    Source source;
    int code;
    int wsa;
};

// Several codes may share one result, as EACCES and EPERM both give 10013. If a code occurred
// twice under one source, the upper row would win.
constexpr Row kRows[] = {
    {Source::Errno, EINTR, 10004},
    {Source::Errno, EBADF, 10009},
    {Source::Errno, EACCES, 10013},
    {Source::Errno, EPERM, 10013},
    {Source::Errno, EFAULT, 10014},
    {Source::Errno, EINVAL, 10022},
    {Source::Errno, EMFILE, 10024},
    {Source::Errno, ENFILE, 10024},
    {Source::Errno, EWOULDBLOCK, 10035},
    {Source::Errno, EINPROGRESS, 10036},
    {Source::Errno, EALREADY, 10037},
    {Source::Errno, ENOTSOCK, 10038},
    {Source::Errno, EDESTADDRREQ, 10039},
    {Source::Errno, EMSGSIZE, 10040},
    {Source::Errno, EPROTOTYPE, 10041},
    {Source::Errno, ENOPROTOOPT, 10042},
    {Source::Errno, EPROTONOSUPPORT, 10043},
    {Source::Errno, ESOCKTNOSUPPORT, 10044},
    {Source::Errno, EOPNOTSUPP, 10045},
    {Source::Errno, EPFNOSUPPORT, 10046},
    {Source::Errno, EAFNOSUPPORT, 10047},
    {Source::Errno, EADDRINUSE, 10048},
    {Source::Errno, EADDRNOTAVAIL, 10049},
    {Source::Errno, ENETDOWN, 10050},
    {Source::Errno, ENETUNREACH, 10051},
    {Source::Errno, ENETRESET, 10052},
    {Source::Errno, ECONNABORTED, 10053},
    {Source::Errno, ECONNRESET, 10054},
    {Source::Errno, EPIPE, 10054},  // writing after the peer closed
    {Source::Errno, ENOBUFS, 10055},
    {Source::Errno, EISCONN, 10056},
    {Source::Errno, ENOTCONN, 10057},
    {Source::Errno, ESHUTDOWN, 10058},
    {Source::Errno, ETOOMANYREFS, 10059},
    {Source::Errno, ETIMEDOUT, 10060},
    {Source::Errno, ECONNREFUSED, 10061},
    {Source::Errno, ELOOP, 10062},
    {Source::Errno, ENAMETOOLONG, 10063},
    {Source::Errno, EHOSTDOWN, 10064},
    {Source::Errno, EHOSTUNREACH, 10065},
    {Source::Errno, ENOTEMPTY, 10066},
    {Source::Errno, EUSERS, 10068},
    {Source::Errno, EDQUOT, 10069},
    {Source::Errno, ESTALE, 10070},
    {Source::Errno, EREMOTE, 10071},
    {Source::Errno, ENOMEM, 8},
    {Source::Errno, ECANCELED, 995},
    {Source::Resolver, EAI_NONAME, 11001},
    {Source::Resolver, EAI_AGAIN, 11002},
    {Source::Resolver, EAI_FAIL, 11003},
    {Source::Resolver, EAI_NODATA, 11004},
    {Source::Resolver, EAI_ADDRFAMILY, 11004},
    {Source::Resolver, EAI_FAMILY, 10047},
    {Source::Resolver, EAI_SOCKTYPE, 10044},
    {Source::Resolver, EAI_SERVICE, 10109},
    {Source::Resolver, EAI_BADFLAGS, 10022},
    {Source::Resolver, EAI_MEMORY, 8},
    {Source::Resolver, EAI_OVERFLOW, 10014},
};

int lookup(Source source, int code, int fallback) {
    for (const Row& row : kRows)
        if (row.source == source && row.code == code)
            return row.wsa;
    return fallback;
}

}  // namespace

int wsaErrorFromErrno(int err) {
    // Without this test 0 would find no row and success would come out as 10107.
    return err == 0 ? 0 : lookup(Source::Errno, err, 10107);
}

int wsaErrorFromGai(int eaiCode, int err) {
    if (eaiCode == 0)
        return 0;
    // With err 0 the call falls through to the search, which has no EAI_SYSTEM row, so the result
    // is 11003 and not the 0 that would read as success.
    if (eaiCode == EAI_SYSTEM && err != 0)
        return wsaErrorFromErrno(err);
    return lookup(Source::Resolver, eaiCode, 11003);
}

}  // namespace fax::platform
