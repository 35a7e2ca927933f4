#pragma once
// What both server generations derive alike from a port's ModemName and ModemPort texts.

#include <string>

namespace fax::config {

enum PortKind { KIND_CONEXANT = 1, KIND_IP = 2, KIND_CONEXANTV3 = 4, KIND_ORVX34 = 8 };

// "T38" 2, "CONEXANTV3" 4, "ORVX34" 8, any other name 1.
int portKind(const std::string& modemName);

// "fport<n>": the telephone port text followed by n+1; "iport<n>": the IP port text followed by
// n+1; any other text as it is.
std::string portCaption(const std::string& modemPort);

// ModemNatType: "static" 1, "upnp" 2, "stun" 3, any other text 0.
int natType(const std::string& text);
// The text of a NAT type 0 to 3 ("direct" for 0); null for any other number.
const char* natTypeText(int type);

}  // namespace fax::config
