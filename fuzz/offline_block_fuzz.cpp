// Offline job blocks as they are read back from the local store.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/internal/faxsendfiledata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<unsigned char, CFaxSendFileData::kOfflineSize> block{};
    std::copy_n(data, std::min(size, block.size()), block.begin());
    CFaxSendFileData job;
    job.readOffline(block.data());
    std::array<unsigned char, CFaxSendFileData::kOfflineSize> again{};
    job.writeOffline(again.data(), true);
    return 0;
}
