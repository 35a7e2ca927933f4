// TFTP packets as FaxXferd receives them: the parser, the option values and the name check of a
// request; a parsed request built again parses to the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xferd/servedroot.h"
#include "xferd/tftppacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const xferd::ServedRoot withSubdirs(".", true), withoutSubdirs(".", false);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    xferd::Packet packet;
    std::string why;
    if (!xferd::parsePacket(bytes, packet, why))
        return 0;
    if (packet.opcode != xferd::RRQ && packet.opcode != xferd::WRQ)
        return 0;
    for (const auto& [name, value] : packet.options) {
        unsigned long number = 0;
        xferd::parseOptionNumber(value, 8, 65464, number);
    }
    std::string name;
    xferd::Refusal refusal;
    if (withSubdirs.checkName(packet.name, name, refusal)) {
        // A name that passed the check has no way out: not absolute, no ".." part.
        const std::string wrapped = "/" + name + "/";
        if (name.front() == '/' || wrapped.find("/../") != std::string::npos)
            std::abort();
    }
    withoutSubdirs.checkName(packet.name, name, refusal);
    xferd::Packet again;
    if (!xferd::parsePacket(
            xferd::makeRequest(packet.opcode, packet.name, packet.mode, packet.options), again,
            why) ||
        again.name != packet.name || again.options != packet.options)
        std::abort();
    return 0;
}
