// Spool files of print jobs: the header check, the page table, every page copied out of the
// file, and each page's EMF header and records checked as the page drawing program checks them
// (the drawing itself is fuzzed through that program by fuzz_emf_page).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzzfiles.h"
#include "print/render/emfpage.h"
#include "print/render/pdfpages.h"
#include "print/render/spooltotiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput("job.spl", data, size);
    const std::string pagePath = (fuzz::workDir() / "page.emf").string();
    fax::render::CPdfPages::isPdf(path);
    SPOOL_PAGE_TABLE table;
    if (!readSpoolPageTable(path, table))
        return 0;
    for (int k = 0; k <= table.count + 1; ++k) {
        if (!extractSpoolPage(path, pagePath, k, table))
            continue;
        std::ifstream in(pagePath, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fax::render::CEmfPage page;
        std::string error;
        page.load(std::move(bytes), error);
    }
    return 0;
}
