#pragma once
// MAC address of an IPv4 host on the local network.

#include <string>

class CFaxIPHelp {
public:
    CFaxIPHelp() = delete;

    // Hardware address of `address` (IPv4, network byte order) as twelve upper-case hex digits.
    // A local interface's own address answers with that interface's address (loopback:
    // "000000000000"); other hosts are looked up in the neighbour table after one datagram has
    // prompted resolution. FALSE with last error 1409 when the address cannot be resolved.
    // Blocks for up to one and a half seconds; any thread.
    static int lookupMac(unsigned long address, std::string& mac);
};
