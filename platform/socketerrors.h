#pragma once
// Translation of POSIX socket failures into the Windows Sockets error numbers that the status
// texts are keyed by (10061 connection refused, 10060 timed out, 11001 host not found, ...).

namespace fax::platform {

// The Windows Sockets number for an errno value: 0 for 0, 10107 (system call failure) for a
// value with no socket meaning. Any thread.
int wsaErrorFromErrno(int err);

// The Windows Sockets number for a getaddrinfo result; EAI_SYSTEM is translated through the
// errno value given. 0 for 0, 11003 (unrecoverable resolver failure) for an unknown result.
int wsaErrorFromGai(int eaiCode, int err);

}  // namespace fax::platform
