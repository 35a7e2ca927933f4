// The server's status listing and the identity texts it reports, through to the texts shown.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/serverstatusinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    CServerStatusInfo info;
    // The first bytes choose the server generation; the rest is the listing, whose first line
    // also serves as the model text.
    info.setServerIdentity(text.substr(0, text.find('\n')), (data[0] & 1) ? 10401 : 10199 + data[1],
                           30100);
    info.parseStatus(text);
    info.getInfoText();
    std::vector<std::string> names, keys, devices, states;
    info.getLineChoices(0xFFFF, names, keys);
    info.getModems(devices, states);
    std::string idle;
    info.getIdleModem(idle);
    return 0;
}
