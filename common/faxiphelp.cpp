/*
 * Finds the hardware address of an IPv4 host in three steps of rising cost: the machine's own
 * interfaces, the kernel's neighbour table as it stands, then the same table polled after a
 * datagram has gone out to the host. The steps share no state; the first optional string that
 * comes back filled ends the search. The neighbour table holds hosts of directly attached
 * networks, so an address behind a router usually ends in the timeout.
 */
#include "common/faxiphelp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/faxerrorhelper.h"
#include "common/workstop.h"
#include "resources/stringids.h"

namespace {

constexpr auto kResolveWait = std::chrono::milliseconds(1500);
constexpr auto kPollStep = std::chrono::milliseconds(50);

std::string hexBytes(const unsigned char* bytes, size_t n) {
    std::string out;
    // Two digits and the terminating NUL; "%02X" keeps the leading zero, so 0x0A gives "0A".
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        out += buf;
    }
    return out;
}

// The hardware address of the interface that owns `address`, when one does.
std::optional<std::string> localInterfaceMac(in_addr_t address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    // Two passes are needed because getifaddrs lists an interface once per address: the first
    // turns the IPv4 address into an interface name, the second looks for the AF_PACKET entry with
    // that name.
    std::string owner;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr == address) {
            owner = it->ifa_name;
            break;
        }
    }
    std::optional<std::string> mac;
    for (ifaddrs* it = list; it && !owner.empty(); it = it->ifa_next) {
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_PACKET && owner == it->ifa_name) {
            const auto* ll = reinterpret_cast<sockaddr_ll*>(it->ifa_addr);
            // Shorter hardware addresses are padded with zeros and longer ones cut to six bytes,
            // so twelve digits come out either way.
            unsigned char bytes[6] = {};
            std::memcpy(bytes, ll->sll_addr, std::min<size_t>(ll->sll_halen, 6));
            mac = hexBytes(bytes, 6);
            break;
        }
    }
    freeifaddrs(list);
    // An interface without a link-layer address (a tunnel) still answers, with zeros.
    if (!mac && !owner.empty())
        mac = std::string(12, '0');
    return mac;
}

// A complete entry of the kernel's neighbour table (/proc/net/arp).
std::optional<std::string> neighbourMac(in_addr_t address) {
    std::ifstream table("/proc/net/arp");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, hw;
        if (!(fields >> ip >> hwType >> flags >> hw))
            continue;
        in_addr parsed{};
        // Both sides are in network byte order, so the numbers can be compared without conversion.
        if (inet_pton(AF_INET, ip.c_str(), &parsed) != 1 || parsed.s_addr != address)
            continue;
        // The flags are hexadecimal text such as "0x2". An unresolved entry has a hardware address
        // of zeros, which would otherwise be returned as a real one.
        if ((std::stoul(flags, nullptr, 16) & 0x2) == 0)
            continue;  // ATF_COM: resolved
        unsigned b[6];
        if (std::sscanf(hw.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4],
                        &b[5]) != 6)
            continue;
        unsigned char bytes[6];
        for (int i = 0; i < 6; ++i)
            bytes[i] = static_cast<unsigned char>(b[i]);
        return hexBytes(bytes, 6);
    }
    return std::nullopt;
}

// One datagram to the discard port makes the kernel resolve the neighbour.
void promptResolution(in_addr_t address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = address;
    const char probe = 0;
    // The result is ignored: the attempt to send starts the resolution, and success is judged from
    // the neighbour table alone.
    sendto(fd, &probe, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

}  // namespace

int CFaxIPHelp::lookupMac(unsigned long address, std::string& mac) {
    const auto addr = static_cast<in_addr_t>(address);
    std::optional<std::string> found = localInterfaceMac(addr);
    if (!found)
        found = neighbourMac(addr);
    if (!found) {
        promptResolution(addr);
        const auto deadline = std::chrono::steady_clock::now() + kResolveWait;
        // With 1500 ms and steps of 50 ms the table is read about 30 times at most. A requested
        // stop ends the wait early and, if nothing was found, reports the same error as the
        // timeout.
        while (!found && std::chrono::steady_clock::now() < deadline &&
               !fax::workstop::requested()) {
            std::this_thread::sleep_for(kPollStep);
            found = neighbourMac(addr);
        }
    }
    if (!found) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SERVER_MAC_ERROR,
                                     std::string());
        return 0;
    }
    // Written on success only; after a failure the caller's string is unchanged.
    mac = *found;
    return 1;
}
