// FaxEmfPage PAGEFILE FINE ROTATE: draws one EMF page of a print job for drawEmfPageFile
// (emfpagefile.h tells what it writes). The records come from any printing application and the
// drawing libraries do not survive every damaged page, so they run here, under limits.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "print/render/emfpage.h"
#include "print/render/emfpagefile.h"

namespace {

void put(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, stdout) != size)
        std::exit(3);
}

void putInt(int32_t v) {
    put(&v, sizeof v);
}

int fail(std::string reason) {
    if (reason.size() > fax::render::kEmfPageMaxReason)
        reason.resize(fax::render::kEmfPageMaxReason);
    const auto length = static_cast<uint32_t>(reason.size());
    put("E", 1);
    put(&length, sizeof length);
    put(reason.data(), reason.size());
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef FAX_SANITIZE
    const rlimit memory{3072ul << 20, 3072ul << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // The drawing libraries' complaints about damaged pages are not the user's business.
    if (!std::freopen("/dev/null", "w", stderr))
        return 2;
    const bool fine = std::strcmp(argv[2], "1") == 0;
    const bool rotate = std::strcmp(argv[3], "1") == 0;

    using namespace fax::render;
    struct stat st {};
    if (::stat(argv[1], &st) != 0 || !S_ISREG(st.st_mode))
        return fail("the page file cannot be read");
    if (static_cast<uint64_t>(st.st_size) > CEmfPage::kMaxBytes)
        return fail("the page is too large");
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    std::ifstream in(argv[1], std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return fail("the page file cannot be read");
    in.close();

    CEmfPage page;
    std::string error;
    if (!page.load(std::move(bytes), error))
        return fail(error);
    FaxPageLayout layout;
    if (!faxPageLayout(page.width(), page.height(), page.xDpi(), page.yDpi(), fine, rotate, layout))
        return fail("the page's size is refused");
    std::vector<uint8_t> canvas;
    if (!page.draw(canvas, layout.width, layout.fineLines, layout.turned, error))
        return fail(error);
    put("P", 1);
    for (int v : {layout.turned ? 1 : 0, layout.width, layout.fineLines, layout.lines, layout.yDpi})
        putInt(v);
    put(canvas.data(), canvas.size());
    std::fflush(stdout);
    return std::ferror(stdout) ? 3 : 0;
}
