/*
 * Turns modem, port and NAT texts of the configuration into numbers and captions by case-sensitive
 * matching; text that matches nothing gets a default, so no caller has to handle a failure.
 */
#include "host/config/portkinds.h"

#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fax::config {

int portKind(const std::string& modemName) {
    if (modemName == "T38")
        return KIND_IP;
    if (modemName == "CONEXANTV3")
        return KIND_CONEXANTV3;
    if (modemName == "ORVX34")
        return KIND_ORVX34;
    return KIND_CONEXANT;
}

std::string portCaption(const std::string& modemPort) {
    int number = 0;
    unsigned caption = 0;
    if (fax::text::scanText(modemPort, "fport%d", {&number}).count == 1)
        caption = fax::strid::PHONE_PORT_NAME;
    else if (fax::text::scanText(modemPort, "iport%d", {&number}).count == 1)
        caption = fax::strid::IP_PORT_NAME;
    if (caption == 0)
        return modemPort;
    // Port texts count from 0 and captions from 1, so "fport0" ends in 1.
    return fax::platform::loadString(caption) + std::to_string(number + 1);
}

namespace {
constexpr const char* kNatTypes[] = {"direct", "static", "upnp", "stun"};
}  // namespace

int natType(const std::string& text) {
    // Starts at 1 because "direct" and unknown text give the same 0.
    for (int type = 1; type < 4; ++type)
        if (text == kNatTypes[type])
            return type;
    return 0;
}

const char* natTypeText(int type) {
    return type >= 0 && type < 4 ? kNatTypes[type] : nullptr;
}

}  // namespace fax::config
