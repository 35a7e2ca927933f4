/*
 * Turns a print job, either a PDF or a spool file of EMF pages, into a multi-page fax TIFF.
 * convertSpoolToTiff chooses the route: renderPdf takes pages in order and learns their number at
 * the end, while the spool route scans for page starts, then copies each page into one reused
 * temporary file and draws it. Both hand renderPages a callback that draws one page. The spool
 * functions share a SPOOL_PAGE_TABLE, which readSpoolPageTable must fill before extractSpoolPage
 * or renderSpoolPages can use it.
 */
#include "print/render/spooltotiff.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <tiffio.h>

#include "platform/faxraster/faxtiff.h"
#include "platform/littleendian.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "print/render/emfpagefile.h"
#include "print/render/faxpagelayout.h"
#include "print/render/faxpagewriter.h"
#include "print/render/pagepipeline.h"
#include "print/render/pdfpages.h"

using namespace fax::render;

namespace {

constexpr uint32_t kSpoolVersion = 0x00010000;
constexpr uint32_t kMetafileData = 12;  // a page's EMF
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kChunk = 204800;
// Must be at least kStartBytes - 1 (43), or a page start cut by a chunk's end would be whole in
// neither chunk.
constexpr size_t kCarry = 50;       // bytes carried into the next chunk
// The 4-byte EMF signature at offset 40 ends here, so isPageStart needs this many readable bytes.
constexpr size_t kStartBytes = 44;  // a page start is recognised by its first 44 bytes
constexpr size_t kCopyPiece = 65536;

// Assembles the value from little-endian bytes, whatever the host's order; on a short read `v`
// keeps its old value.
bool readU32(std::istream& in, uint32_t& v) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    v = fax::le::get32(b);
    return true;
}

// Two tests, because the six bytes taken from the first page can turn up by chance inside drawing
// data; the EMF signature 40 bytes further on confirms a real header.
bool isPageStart(const char* at, const std::array<uint8_t, 6>& signature) {
    return std::memcmp(at, signature.data(), signature.size()) == 0 &&
           fax::le::get32(at + 40) == kEmfSignature;
}

// Sets the page total of every page's PageNumber once it is known.
bool numberPages(const std::string& path, int count) {
    std::string errors;
    TIFF* tif = CFaxTiff::open(path, "r+", errors);
    if (!tif)
        return false;
    bool ok = true;
    for (int k = 0; k < count && ok; ++k) {
        // PageNumber holds a page index from 0 and the total: three pages get 0/3, 1/3 and 2/3.
        // The directory was already written, so the changed tag reaches the file only through a
        // rewrite.
        ok = TIFFSetDirectory(tif, static_cast<tdir_t>(k)) &&
             TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(k),
                          static_cast<uint16_t>(count)) &&
             TIFFRewriteDirectory(tif);
    }
    TIFFClose(tif);
    // A message libtiff reported counts as failure even when each call returned success.
    return ok && errors.empty();
}

// Writes the pages into a temporary TIFF beside the target and puts it in place. `count` -1:
// pages are drawn until End, and `count` becomes their number. `bits`: the canvases are one-bit
// rows rather than grey. `finished` says whether the source ended well.
bool renderPages(
    const std::string& tiffPath, int& count, bool fine, bool bits, const DrawPage& draw,
    const std::function<bool()>& finished = [] { return true; }) {
    fax::platform::PendingFile output(tiffPath, {0644, true});
    if (!output.result())
        return false;
    output.close();  // libtiff opens the path itself
    std::string tiffError;
    TIFF* tif = CFaxTiff::open(output.path(), "w", tiffError);
    if (!tif)
        return false;
    const bool known = count >= 0;
    const int last =
        known ? std::min(count, SPOOL_PAGE_TABLE::kMaxStarts) : SPOOL_PAGE_TABLE::kMaxStarts;
    int pages = 0;
    const bool written = drawAndWritePages(
        last, draw, [&](Drawn drawn, FaxPageLayout& layout, const std::vector<uint8_t>& canvas) {
            // A blank page may come from a callback that never filled the layout, so a standard
            // one replaces it, and writeFaxPage gets no canvas.
            if (drawn == Drawn::Blank)
                layout = blankPageLayout(fine);
            // One-bit rows are packed into bytes, grey rows take one byte per pixel; the wrong
            // stride would skew the picture.
            const auto stride = bits ? static_cast<std::ptrdiff_t>(faxRowBytes(layout.width))
                                     : static_cast<std::ptrdiff_t>(layout.width);
            const FaxGreyPage page{canvas.data(), stride, bits};
            // `pages` is the index from 0. An unknown total is written as 0 and corrected later by
            // numberPages.
            const bool ok = writeFaxPage(tif, layout, drawn == Drawn::Page ? &page : nullptr, pages,
                                         known ? count : 0, tiffError);
            ++pages;
            return ok;
        });
    // Closing comes before numberPages and the commit, since libtiff may still hold unwritten data
    // and numberPages opens the same path again.
    TIFFClose(tif);
    // The order matters: the source is asked whether it ended well only after the pages were
    // written, and renumbering comes last. A job without pages fails.
    const bool ok =
        written && finished() && pages > 0 && (known || numberPages(output.path(), pages));
    if (!ok || !output.commit())
        return false;
    // The caller's count changes only once the TIFF is in place.
    count = pages;
    return true;
}

// The one page file of a conversion: a private file in the user's temporary folder that each
// page's EMF is copied into in turn, removed at the end.
class CPageFile {
public:
    CPageFile() = default;
    // The destructor deletes the file, so a copy would remove it while the other object still uses
    // it.
    CPageFile(const CPageFile&) = delete;
    CPageFile& operator=(const CPageFile&) = delete;
    ~CPageFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    bool make() {
        std::error_code ec;
        std::string name = (std::filesystem::temp_directory_path(ec) / "tmpXXXXXX").string();
        if (ec)
            return false;
        // mkostemp replaces the X's inside `name` itself and creates the file, so the name is
        // taken from then on.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        // Set only after the file exists; until then the destructor has nothing to delete.
        path_ = name;
        return true;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool renderPdf(const std::string& pdfPath, const std::string& tiffPath, bool fine, bool rotate,
               int& pageCount, int timeoutMs, const std::function<bool()>& stopped) {
    CPdfPages pdf;
    std::string error;
    if (!pdf.start(pdfPath, error, timeoutMs, stopped))
        return false;
    bool damaged = false;
    int count = -1;
    const bool ok = renderPages(
        tiffPath, count, fine, true,
        [&](int, FaxPageLayout& layout, std::vector<uint8_t>& canvas) {
            if (!pdf.next(error)) {
                // next() returns false both after the last page and on failure; only a message in
                // `error` tells them apart. Either way drawing ends, and `damaged` then fails the
                // job.
                damaged = !error.empty();
                return Drawn::End;
            }
            // Measured in points: the two resolutions differ, and a turned page's height is
            // measured across.
            if (!faxPageLayout(pdf.width() * 72.0 / CPdfPages::kXDpi,
                               pdf.height() * 72.0 / CPdfPages::kYDpi, 72, 72, fine, rotate,
                               layout))
                return Drawn::Blank;
            // Draws the page that next() just moved to, at the size faxPageLayout chose, so the
            // three calls must keep this order.
            pdf.draw(canvas, layout.width, layout.fineLines, layout.turned);
            return Drawn::Page;
        },
        [&] { return pdf.finish(error) && !damaged; });
    if (ok)
        pageCount = count;
    return ok;
}

}  // namespace

bool readSpoolSignature(const std::string& spoolPath, std::array<uint8_t, 6>& signature) {
    std::ifstream in(spoolPath, std::ios::binary);
    uint32_t version = 0, headerSize = 0, type = 0, size = 0;
    // The header size is also the offset of the first record: with 64, the type is read at 64, the
    // data size at 68 and the signature at 72. Read as signed, a size of 0 or from 0x80000000 up
    // is refused.
    if (!readU32(in, version) || version != kSpoolVersion || !readU32(in, headerSize) ||
        !in.seekg(headerSize) || !readU32(in, type) || type != kMetafileData ||
        !readU32(in, size) || static_cast<int32_t>(size) <= 0)
        return false;
    return static_cast<bool>(in.read(reinterpret_cast<char*>(signature.data()), 6));
}

// Finds page starts by searching the whole file for the first page's signature, chunk by chunk,
// rather than by following the records.
bool readSpoolPageTable(const std::string& spoolPath, SPOOL_PAGE_TABLE& table) {
    table = SPOOL_PAGE_TABLE{};
    std::array<uint8_t, 6> signature{};
    if (!readSpoolSignature(spoolPath, signature))
        return false;
    std::ifstream in(spoolPath, std::ios::binary);
    std::vector<char> chunk(kChunk);
    size_t have = 0;         // bytes in the chunk
    int64_t chunkStart = 0;  // file offset of the chunk's first byte
    int64_t untested = 0;    // first file offset not yet tested
    bool first = true;
    while (static_cast<int>(table.starts.size()) < SPOOL_PAGE_TABLE::kMaxStarts) {
        size_t carried = 0;
        if (!first) {
            // Moves the tail to the front so a split start becomes whole. A start at 204780 lacks
            // bytes in the first chunk; the second begins at offset 204750 and finds it at
            // position 30.
            carried = std::min(have, kCarry);
            std::memmove(chunk.data(), chunk.data() + have - carried, carried);
            chunkStart += static_cast<int64_t>(have - carried);
        }
        first = false;
        in.read(chunk.data() + carried, static_cast<std::streamsize>(kChunk - carried));
        const auto fresh = static_cast<size_t>(in.gcount());
        // Nothing new was read, and the carried bytes were already searched.
        if (fresh == 0)
            break;
        have = carried + fresh;
        if (have >= kStartBytes) {
            const size_t last = have - kStartBytes;  // last position whose bytes were all read
            // Skips carried positions already tested, so no start is listed twice: one at 204752
            // is found in the first chunk, and the next, beginning at 204750, resumes at position
            // 3 or later. If `untested` lies before the chunk, the search begins at 0.
            size_t p = static_cast<size_t>(std::max<int64_t>(0, untested - chunkStart));
            for (; p <= last; ++p) {
                // Jumps to the next byte equal to the signature's first, so the full test runs
                // only on candidates. Without one, `p` stays behind, which is harmless because the
                // skipped positions cannot match.
                const void* hit = std::memchr(chunk.data() + p, signature[0], last + 1 - p);
                if (!hit)
                    break;
                p = static_cast<size_t>(static_cast<const char*>(hit) - chunk.data());
                if (isPageStart(chunk.data() + p, signature)) {
                    table.starts.push_back(chunkStart + static_cast<int64_t>(p));
                    if (static_cast<int>(table.starts.size()) == SPOOL_PAGE_TABLE::kMaxStarts)
                        break;
                }
            }
            untested = chunkStart + static_cast<int64_t>(p);
        }
        if (!in)
            break;  // end of the file
    }
    const int starts = static_cast<int>(table.starts.size());
    // One start is one page; with more, the count is one less than the starts, so three starts
    // give two pages.
    table.count = starts > 1 ? starts - 1 : starts;
    return table.count > 0;
}

namespace {

// The byte range of page k (from 1); false when it is not in the table or the file.
bool pageRange(std::ifstream& in, int page, const SPOOL_PAGE_TABLE& table, int64_t& begin,
               int64_t& end) {
    // The table comes from the caller, so the page is checked against both its count and the
    // starts it really holds.
    if (page < 1 || page > table.count || page > static_cast<int>(table.starts.size()))
        return false;
    if (!in.seekg(0, std::ios::end))
        return false;
    const int64_t fileSize = in.tellg();
    begin = table.starts[page - 1];
    // A page ends where the next begins; the last counted page runs to the end of the file.
    end = page < table.count ? table.starts[page] : fileSize;
    // Refuses a table that does not fit the file, and leaves the stream at the page's first byte
    // for the copy.
    return begin >= 0 && begin <= end && end <= fileSize && in.seekg(begin);
}

// Bytes of page k (from 1) of a file of `fileSize` bytes; 0 when it is not in the table.
uint64_t pageBytes(const SPOOL_PAGE_TABLE& table, int page, int64_t fileSize) {
    if (page < 1 || page > table.count || page > static_cast<int>(table.starts.size()))
        return 0;
    const int64_t begin = table.starts[page - 1];
    const int64_t end = page < table.count ? table.starts[page] : fileSize;
    return end > begin ? static_cast<uint64_t>(end - begin) : 0;
}

}  // namespace

bool extractSpoolPage(const std::string& spoolPath, const std::string& destPath, int page,
                      SPOOL_PAGE_TABLE& table) {
    std::ifstream in(spoolPath, std::ios::binary);
    int64_t begin = 0, end = 0;
    if (!in || !pageRange(in, page, table, begin, end))
        return false;
    fax::platform::PendingFile out(destPath);
    if (!out.result())
        return false;
    table.path = destPath;
    std::vector<char> piece(kCopyPiece);
    for (int64_t left = end - begin; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<int64_t>(left, kCopyPiece));
        // A short read fails the copy before the commit, so a cut page is not passed on as
        // complete.
        if (!in.read(piece.data(), n) ||
            !out.write(std::string_view(piece.data(), static_cast<size_t>(n))))
            return false;
        left -= n;
    }
    return static_cast<bool>(out.commit());
}

bool renderSpoolPages(const std::string& spoolPath, const std::string& tiffPath,
                      const SPOOL_PAGE_TABLE& table, bool fine, bool rotate, int timeoutMs,
                      const std::function<bool()>& stopped) {
    CPageFile pageFile;
    int count = table.count;
    if (count <= 0 || !pageFile.make())
        return false;
    // extractSpoolPage records its destination in the table it is given, so it gets a copy of the
    // constant one.
    SPOOL_PAGE_TABLE pages = table;
    std::error_code ec;
    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(spoolPath, ec));
    if (ec)
        return false;
    // One deadline for the whole job: each page gets what is left of it, at most a page's own
    // limit, and the job fails once nothing is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool late = false;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())
            .count();
    };
    return renderPages(
        tiffPath, count, fine, false,
        [&](int k, FaxPageLayout& layout, std::vector<uint8_t>& canvas) {
            // With 500 ms left, a page gets at most 500 ms, even if its own limit is longer.
            const auto pageTime = std::min<long long>(left(), kEmfPageTimeoutMs);
            if (pageTime <= 0 || (stopped && stopped())) {
                late = true;
                return Drawn::End;
            }
            std::string error;
            // The size is tested first, so an oversized page is never copied. A page outside the
            // table counts as 0 bytes, passes here and is refused by extractSpoolPage.
            const bool drawn = pageBytes(table, k, fileSize) <= kEmfPageMaxBytes &&
                               extractSpoolPage(spoolPath, pageFile.path(), k, pages) &&
                               drawEmfPageFile(pageFile.path(), fine, rotate, layout, canvas, error,
                                               static_cast<int>(pageTime), stopped);
            // A page that failed because time ran out or the job was stopped must end the job, not
            // pass as a blank page.
            if (!drawn && (left() <= 0 || (stopped && stopped()))) {
                late = true;
                return Drawn::End;
            }
            // A page that cannot be drawn stays as a blank one, so the later pages keep their
            // numbers.
            return drawn ? Drawn::Page : Drawn::Blank;
        },
        [&] { return !late; });
}

bool convertSpoolToTiff(const std::string& spoolPath, const std::string& tiffPath, bool fine,
                        bool rotate, int& pageCount, int timeoutMs,
                        const std::function<bool()>& stopped) {
    // Exceptions, such as a failed allocation, become a plain false for the caller.
    try {
        if (CPdfPages::isPdf(spoolPath))
            return renderPdf(spoolPath, tiffPath, fine, rotate, pageCount, timeoutMs, stopped);
        SPOOL_PAGE_TABLE table;
        if (!readSpoolPageTable(spoolPath, table) ||
            !renderSpoolPages(spoolPath, tiffPath, table, fine, rotate, timeoutMs, stopped))
            return false;
        // Set only on success, as in renderPdf.
        pageCount = table.count;
        return true;
    } catch (...) {
        return false;
    }
}

std::string printedJobPageFile(const std::string& path, std::string& error, int timeoutMs,
                               const std::function<bool()>& stopped) {
    if (!fax::text::endsWithNoCase(path, ".spl"))
        return path;
    // Swaps the four-character ending whatever its case: "job.SPL" becomes "job.tif" in the same
    // folder.
    const std::string tiff = path.substr(0, path.size() - 4) + ".tif";
    int pages = 0;
    // Always converts in fine resolution and without rotation.
    if (!convertSpoolToTiff(path, tiff, true, false, pages, timeoutMs, stopped)) {
        error = printedJobFailure(path);
        return {};
    }
    return tiff;
}

std::string printedJobFailure(const std::string& path) {
    return "the printed job " + path + " could not be made into fax pages";
}
