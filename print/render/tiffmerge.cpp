/*
 * Re-codes pages of one-bit TIFF files, one after another, into a single fax TIFF. mergeTiffFiles
 * drives it: for each input it splits off the directory list, waits until the file is written,
 * opens it and hands each chosen directory to copyDirectory. That sets the output's fields,
 * decodes the whole page into memory through readRows and writes it row by row. Both libtiff
 * handles carry a current directory, so the order of calls decides which page is read and written.
 * The output replaces its target only after the last page is copied and the handle closed without
 * errors.
 */
#include "print/render/tiffmerge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <tiffio.h>

#include "common/workstop.h"
#include "platform/faxraster/faximage.h"
#include "platform/faxraster/faxtiff.h"
#include "platform/safefile.h"

namespace fax::render {

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// One input: its path and the directories it names (empty: every directory). A number too large
// for a directory index is kept as kNoDirectory: a directory no file has.
constexpr uint64_t kNoDirectory = UINT64_MAX;

struct InputSpec {
    std::string path;
    std::vector<uint64_t> directories;
};

// "path[,n[,n...]]": the first comma starts the list, as in tiffcp. Only an item that is not a
// number makes the list malformed.
bool parseInput(const std::string& arg, InputSpec& spec) {
    // A comma in a file name is therefore taken as the start of a list. Without a comma, substr
    // gets npos and takes the whole argument.
    const size_t comma = arg.find(',');
    spec.path = arg.substr(0, comma);
    spec.directories.clear();
    if (comma == std::string::npos)
        return true;
    size_t at = comma + 1;
    while (true) {
        const size_t end = arg.find(',', at);
        const std::string item = arg.substr(at, end == std::string::npos ? end : end - at);
        // Catches "a.tif," and "a.tif,0,,2", whose empty items are not numbers.
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
            return false;
        uint64_t n = 0;
        for (const char c : item) {
            n = n * 10 + static_cast<uint64_t>(c - '0');
            // Stopping at the first value out of range also keeps n from overflowing on a very
            // long row of digits.
            if (n > std::numeric_limits<tdir_t>::max()) {
                n = kNoDirectory;
                break;
            }
        }
        spec.directories.push_back(n);
        if (end == std::string::npos)
            return true;
        at = end + 1;
    }
}

// Makes directory n the current one; false when the file has none of that number.
bool setDirectory(TIFF* in, uint64_t n) {
    // The range is tested before the cast, which would otherwise cut kNoDirectory down to an index
    // that a file could have.
    return n <= std::numeric_limits<tdir_t>::max() && TIFFSetDirectory(in, static_cast<tdir_t>(n));
}

// TIFFGetField and TIFFSetField are variadic, so the compiler cannot check T: it must be exactly
// the type libtiff uses for the tag, or the read writes the wrong number of bytes into v. A field
// the input lacks is not set on the output.
template <typename T>
void copyValue(TIFF* in, TIFF* out, ttag_t tag) {
    T v{};
    if (TIFFGetField(in, tag, &v))
        TIFFSetField(out, tag, v);
}

void copyText(TIFF* in, TIFF* out, ttag_t tag) {
    // The text belongs to the input handle; TIFFSetField makes the output's own copy.
    const char* s = nullptr;
    if (TIFFGetField(in, tag, &s) && s)
        TIFFSetField(out, tag, s);
}

// For tags that libtiff reads and sets as two 16-bit values in one call.
void copyPair(TIFF* in, TIFF* out, ttag_t tag) {
    uint16_t a = 0, b = 0;
    if (TIFFGetField(in, tag, &a, &b))
        TIFFSetField(out, tag, a, b);
}

// The descriptive fields that tiffcp carries over.
void copyTags(TIFF* in, TIFF* out) {
    copyValue<uint32_t>(in, out, TIFFTAG_SUBFILETYPE);
    copyValue<uint16_t>(in, out, TIFFTAG_THRESHHOLDING);
    for (ttag_t tag : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL,
                       TIFFTAG_PAGENAME, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST,
                       TIFFTAG_HOSTCOMPUTER, TIFFTAG_TARGETPRINTER})
        copyText(in, out, tag);
    copyValue<uint16_t>(in, out, TIFFTAG_MINSAMPLEVALUE);
    copyValue<uint16_t>(in, out, TIFFTAG_MAXSAMPLEVALUE);
    for (ttag_t tag :
         {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
        copyValue<float>(in, out, tag);
    // The resolutions mean nothing without their unit: 80 per centimetre would be read as 80 per
    // inch, the default.
    copyValue<uint16_t>(in, out, TIFFTAG_RESOLUTIONUNIT);
    copyPair(in, out, TIFFTAG_HALFTONEHINTS);
    copyValue<uint16_t>(in, out, TIFFTAG_INKSET);
    copyPair(in, out, TIFFTAG_DOTRANGE);
    copyValue<uint16_t>(in, out, TIFFTAG_SAMPLEFORMAT);
    // Fax fields exist on the input only when it is itself coded for fax.
    copyValue<uint32_t>(in, out, TIFFTAG_BADFAXLINES);
    copyValue<uint16_t>(in, out, TIFFTAG_CLEANFAXDATA);
    copyValue<uint32_t>(in, out, TIFFTAG_CONSECUTIVEBADFAXLINES);
    copyValue<uint32_t>(in, out, TIFFTAG_FAXRECVPARAMS);
    copyValue<uint32_t>(in, out, TIFFTAG_FAXRECVTIME);
    copyText(in, out, TIFFTAG_FAXSUBADDRESS);
}

// The page's rows, decoded from its strips or tiles.
bool readRows(TIFF* in, uint32_t width, uint32_t length, std::vector<uint8_t>& rows) {
    // Bytes of one decoded row, rounded up: 1728 one-bit pixels take 216. The caller relies on
    // rows holding exactly this many bytes for each row.
    const tmsize_t rowBytes = TIFFScanlineSize(in);
    if (rowBytes <= 0)
        return false;
    rows.assign(static_cast<size_t>(rowBytes) * length, 0);
    if (!TIFFIsTiled(in)) {
        uint32_t perStrip = length;
        TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &perStrip);
        // The default for a missing field is the largest 32-bit number, which means one strip for
        // the whole page; the upper bound turns it into length. The lower bound keeps the loop
        // moving when the field is 0.
        perStrip = std::max<uint32_t>(1, std::min(perStrip, length));
        for (uint32_t row = 0; row < length; row += perStrip) {
            // The last strip may be shorter: 1000 rows in strips of 300 are read as 300, 300, 300
            // and 100. A strip that decodes to fewer bytes than these rows need fails the page.
            const uint32_t n = std::min(perStrip, length - row);
            const tmsize_t want = rowBytes * static_cast<tmsize_t>(n);
            if (TIFFReadEncodedStrip(in, TIFFComputeStrip(in, row, 0),
                                     rows.data() + static_cast<size_t>(rowBytes) * row,
                                     want) < want)
                return false;
        }
        return true;
    }
    uint32_t tileW = 0, tileH = 0;
    TIFFGetField(in, TIFFTAG_TILEWIDTH, &tileW);
    TIFFGetField(in, TIFFTAG_TILELENGTH, &tileH);
    const tmsize_t tileRow = TIFFTileRowSize(in);
    // Tile widths must be whole bytes, so that x / 8 is an exact byte offset and tiles can be
    // joined without shifting bits.
    if (tileW == 0 || tileH == 0 || tileW % 8 != 0 || tileRow <= 0)
        return false;
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(in)));
    for (uint32_t y = 0; y < length; y += tileH) {
        for (uint32_t x = 0; x < width; x += tileW) {
            if (TIFFReadTile(in, tile.data(), x, y, 0, 0) < 0)
                return false;
            // Edge tiles are padded to full size, so only the part inside the page is copied. With
            // width 1000 and tiles of 256, the tile at x = 768 gives min(256, 239) / 8 = 29 bytes,
            // which fill the row from byte 96 to 125. Rows below the page are dropped in the same
            // way by the loop that follows.
            const size_t bytes = std::min<size_t>(tileW, width - x + 7) / 8;
            for (uint32_t r = 0; r < tileH && y + r < length; ++r)
                std::memcpy(rows.data() + static_cast<size_t>(rowBytes) * (y + r) + x / 8,
                            tile.data() + static_cast<size_t>(tileRow) * r,
                            std::min<size_t>(bytes, static_cast<size_t>(rowBytes) - x / 8));
        }
    }
    return true;
}

// Copies the input's current directory to a new directory of the output, re-coded as Group 3
// two-dimensional with fill bits. `pageNumber` >= 0 numbers the page as tiffcp does when it
// joins several files; otherwise the input's page number is kept.
bool copyDirectory(TIFF* in, TIFF* out, int pageNumber) {
    uint32_t width = 0, length = 0;
    uint16_t bits = 1, samples = 1;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Group 3 codes one-bit pages only.
    if (width == 0 || length == 0 || bits != 1 || samples != 1 ||
        static_cast<uint64_t>(width) * length > CFaxImage::kMaxBilevelPixels)
        return false;

    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    // The compression is set before the Group 3 options and the fax fields of copyTags, because
    // libtiff knows the codec's own tags only once that codec is chosen.
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS);
    // Rows are written with the bits as they were read, so this field has to go along to tell
    // which bit value is white.
    copyValue<uint16_t>(in, out, TIFFTAG_PHOTOMETRIC);
    copyValue<uint16_t>(in, out, TIFFTAG_FILLORDER);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    TIFFSetField(out, TIFFTAG_ORIENTATION, orientation);
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, planar);
    uint32_t rowsPerStrip = 0;
    // A tiled input has no strip height to keep. The default is worked out from the output's width
    // and sample fields, which must be set by now.
    if (TIFFIsTiled(in) || !TIFFGetField(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        rowsPerStrip = TIFFDefaultStripSize(out, 0);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, std::min(rowsPerStrip, length));
    copyTags(in, out);
    // The second value, the total number of pages, is 0 because it is not known while pages are
    // still being added.
    if (pageNumber >= 0)
        TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNumber), uint16_t{0});
    else
        copyPair(in, out, TIFFTAG_PAGENUMBER);

    std::vector<uint8_t> rows;
    if (!readRows(in, width, length, rows))
        return false;
    // Gives back the row size used by readRows; length is not zero here, as checked at the top.
    const size_t rowBytes = rows.size() / length;
    for (uint32_t row = 0; row < length; ++row) {
        if (TIFFWriteScanline(out, rows.data() + rowBytes * row, row, 0) < 0)
            return false;
    }
    // Ends this page and leaves the output handle ready for the fields of the next one.
    return TIFFWriteDirectory(out) != 0;
}

// Unknown means the system gave no answer, and the caller then has to judge by size and time.
enum class Writers { None, Open, Unknown };

// Whether a process has the file open for writing: the system refuses a read lease while one
// does. The lease is given back at once; should a writer open the file in that instant, the
// break is told by SIGURG, which is ignored unless handled, instead of SIGIO, which ends the
// process.
Writers writersOf(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0)
        return Writers::Unknown;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    // EAGAIN is the refusal for a file open for writing. Other errors, such as a file of another
    // owner, say nothing about writers.
    return errno == EAGAIN ? Writers::Open : Writers::Unknown;
}

// Uses the wall clock because file times are wall times; the result is negative for a time in the
// future. A borrow between the parts works out by itself: 10.1 s less 9.9 s is 1 s plus -800 ms,
// which is 200 ms.
std::chrono::nanoseconds sinceModified(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
           std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
}

}  // namespace

bool waitUntilWritten(const std::string& path, std::chrono::milliseconds limit,
                      std::chrono::milliseconds settle, bool askWriters) {
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = Clock::now() + limit;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the test for a regular
    // file then ends the wait.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    std::chrono::milliseconds step{2};
    struct stat seen {};
    auto seenAt = Clock::now();
    bool haveSeen = false;
    while (true) {
        const Writers writers = askWriters ? writersOf(fd) : Writers::Unknown;
        if (writers == Writers::None)
            return true;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return true;
        if (writers == Writers::Unknown) {
            // Unchanged for `settle`: by its own time, or while watched.
            const bool same = haveSeen && st.st_size == seen.st_size &&
                              st.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
                              st.st_mtim.tv_nsec == seen.st_mtim.tv_nsec;
            // An old file passes in the first round by its own time. For one dated ahead of the
            // clock that age stays negative, so only the watched time can end the wait.
            if (sinceModified(st) >= settle || (same && Clock::now() - seenAt >= settle))
                return true;
            // Any change of size or time restarts the watched period.
            if (!same) {
                seen = st;
                seenAt = Clock::now();
                haveSeen = true;
            }
        }
        const auto now = Clock::now();
        // Tested after the file itself, so even a limit of 0 gives one look at it.
        if (now >= deadline || fax::workstop::requested())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(step, deadline - now));
        // The pauses grow 2, 4, 8, 16, 32 and then stay at 50 ms: quick for a file almost done,
        // cheap for a long wait.
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
}

int mergeTiffFiles(const std::vector<std::string>& args, int waitMs) {
    if (args.size() < 2)
        return kMergeCannotOpen;
    try {
        fax::platform::PendingFile output(args.back(), {0644, true});
        if (!output.result())
            return kMergeCannotCreate;
        output.close();  // libtiff opens the path itself
        // Declared before the handle so that it outlives it, also on an early return.
        std::string outErrors;
        TiffPtr out(CFaxTiff::open(output.path(), "w", outErrors));
        if (!out)
            return kMergeCannotCreate;
        const size_t inputs = args.size() - 1;
        // Several inputs are numbered in one run: files of two and three pages give 0 to 4. With a
        // single input, -1 makes copyDirectory keep the page numbers it has.
        int page = inputs > 1 ? 0 : -1;
        for (size_t i = 0; i < inputs; ++i) {
            InputSpec spec;
            std::string inErrors;
            if (!parseInput(args[i], spec))
                return kMergeCannotOpen;
            if (waitMs > 0 &&
                !waitUntilWritten(spec.path, std::chrono::milliseconds(waitMs), kSettle))
                return kMergeCannotOpen;
            TiffPtr in(CFaxTiff::open(spec.path, "r", inErrors));
            // The first listed directory must exist, or the whole merge fails. Without a list, the
            // handle already stands on the first directory.
            if (!in || (!spec.directories.empty() && !setDirectory(in.get(), spec.directories[0])))
                return kMergeCannotOpen;
            // For "a.tif,0,2" directory 0 is copied first, next = 1 selects directory 2, and next
            // = 2 is past the list and ends the input.
            for (size_t next = 1;; ++next) {
                if (!copyDirectory(in.get(), out.get(), page))
                    return kMergeCopyFailed;
                if (page >= 0)
                    ++page;
                if (spec.directories.empty()) {
                    if (!TIFFReadDirectory(in.get()))
                        break;
                } else if (next >= spec.directories.size() ||
                           !setDirectory(in.get(), spec.directories[next])) {
                    break;  // a listed directory the file lacks ends this input
                }
            }
        }
        // Closing writes what libtiff still holds but returns no result, so the collected error
        // text is checked afterwards, before the file is put in place.
        out.reset();
        if (!outErrors.empty())
            return kMergeCopyFailed;
        return output.commit() ? kMergeOk : kMergeCannotCreate;
    } catch (...) {
        return kMergeCopyFailed;
    }
}

}  // namespace fax::render
