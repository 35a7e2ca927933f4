// Lines of the server's job, receive and file listings, and its transfer log.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxnormalfiledata.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "fuzz/fuzzfiles.h"

// The first byte modulo 5 picks a parser and the remaining bytes are its line, or for remainder 4
// a log file read from disk; parsed entries are deleted at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            delete CFaxSendFileData::parseListLine(nullptr, line);
            break;
        case 1:
            delete CFaxRecvFileData::parseListLine(line);
            break;
        case 2:
        case 3:
            // Remainders 2 and 3 become the second argument 0 and 1.
            delete CFaxNormalFileData::parseListLine(line, data[0] % 5 - 2);
            break;
        default: {
            const std::string path = fuzz::writeInput("xferfaxlog", data + 1, size - 1);
            std::vector<FaxFileHelper::LOG_DATA> log;
            // Bit 7 is independent of the remainder: byte 4 passes false here, byte 129 true.
            FaxFileHelper::readlog(path, &log, data[0] & 0x80);
            break;
        }
    }
    return 0;
}
