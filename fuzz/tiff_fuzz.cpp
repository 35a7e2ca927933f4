// TIFF pages handed to the client to be sent, checked and decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "platform/faxraster/faxtiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("page.tif", data, size);
    std::vector<FaxTiffPageInfo> info;
    std::string error;
    CFaxTiff::readInfo(path, info, error);
    CFaxTiff::checkPages(path, info, error);
    // The decoder is safe on its own, also for pages the check refuses.
    std::vector<CFaxImage> pages;
    CFaxTiff::readPages(path, pages, error);
    FaxTiffParams params;
    CFaxTiff::getFaxParams(path, params);
    return 0;
}
