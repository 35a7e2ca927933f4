// Job-parameter texts and queue files as the server sends them, and the failed mark made in them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/internal/faxsendfiledata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::unique_ptr<CFaxSendFileData> job((data[0] & 1)
                                              ? CFaxSendFileData::parseQueueFile(nullptr, text)
                                              : CFaxSendFileData::parseParamText(nullptr, text));
    job->markFailed("Busy\nJOBID:1");
    std::array<unsigned char, CFaxSendFileData::kOfflineSize> block{};
    job->writeOffline(block.data(), false);
    return 0;
}
