// The appliance's user directory as it arrives: "SITE ULIST" lines and the lines of the older
// appliances' user file, each parsed into an entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/config/serveruserfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int index = 0; start <= text.size(); ++index) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        IFaxUser::USER_DATA entry;
        CServerUserFolder::parseDirectoryLine(line, entry);
        CServerUserFolder::parseFileLine(line, index);
        start = end + 1;
    }
    return 0;
}
