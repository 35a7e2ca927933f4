#include "print/render/faxrenderhelper.h"

#include "print/render/tiffmerge.h"

namespace {
constexpr int kPauseBeforeInputMs = 300;
}

int FaxRenderHelper::MergeTiff(std::vector<std::string> inputs, const std::string& output) {
    try {
        inputs.push_back(output);
        return fax::render::mergeTiffFiles(inputs, kPauseBeforeInputMs) == fax::render::kMergeOk
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}
