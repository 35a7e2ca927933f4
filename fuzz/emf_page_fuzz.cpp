// One EMF page of a print job, drawn as the spool conversion draws it: by the page drawing
// program, in a process of its own. Whatever the page holds, the caller must get a page of a
// fax size or a clean failure, never a crash or a hang of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "print/render/emfpagefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("page.emf", data, size);
    fax::render::FaxPageLayout layout;
    std::vector<std::uint8_t> canvas;
    std::string error;
    const bool fine = size % 2 == 0;
    if (fax::render::drawEmfPageFile(path, fine, size % 3 == 0, layout, canvas, error)) {
        if (canvas.size() != static_cast<std::size_t>(layout.width) * layout.fineLines)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
