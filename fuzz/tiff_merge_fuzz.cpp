// TIFF files joined into one fax TIFF: every directory, then a list of directories, re-coded as
// Group 3. A damaged input must fail the merge, never crash it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "print/render/tiffmerge.h"

// Whether a write succeeds does not matter here, only that none crashes or misbehaves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = fuzz::writeInput("page.tif", data, size);
    const std::string output = (fuzz::workDir() / "merged.tif").string();
    static_cast<void>(fax::render::mergeTiffFiles({input, output}, 0));
    static_cast<void>(fax::render::mergeTiffFiles({input + ",1,0", input, output}, 0));
    return 0;
}
