/*
 * Makes TIFF, PostScript, PDF and image files for tests, damages a TIFF on purpose, and reads
 * files back to see what they hold. TIFF pages are written and their black pixels counted through
 * libtiff, while the damage is done on the raw bytes. The rest goes through gs, tiffdump and
 * tiffinfo, started by one helper that captures their output, so those programs must be on the
 * PATH. The damaging step needs one strip per page, which is how the TIFF writer here lays pages
 * out. Failed makers throw; readers answer with an empty result or -1.
 */
#include "pagetools.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

extern char** environ;

namespace pagetools {

// Looks argv[0] up on the PATH and passes the arguments without a shell, so paths need no quoting;
// argv must not be empty. Returns the exit code, or -1 if the program could not be started or was
// ended by a signal. Once the program has run, out is filled even when the exit code is not zero.
int run(const std::vector<std::string>& argv, std::string* out) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end in a null pointer.
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    // The parent's write end has to be closed before the loop below: while it stays open, read
    // never sees the end of the output.
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    // Drained before waiting, since a child with more output than the pipe holds would block and
    // never exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, n);
    ::close(fds[0]);
    // After a failed start pid was never set, so there is nothing to wait for.
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each page is white with a black bar over its top tenth: a height of 100 gives black rows 0 to 9,
// a height under 10 none.
void writeTiff(const std::string& path, const std::vector<FixturePage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        throw std::runtime_error("cannot create " + path);
    for (size_t i = 0; i < pages.size(); ++i) {
        const FixturePage& p = pages[i];
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     p.bitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        // Puts the whole page in one strip, which cutStripShort relies on.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(p.xres));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(p.yres));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i),
                     static_cast<uint16_t>(pages.size()));
        if (!p.description.empty())
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
        if (!p.dateTime.empty())
            TIFFSetField(tif, TIFFTAG_DATETIME, p.dateTime.c_str());
        // One-bit rows are rounded up to whole bytes: 1728 pixels take 216 bytes, 1729 take 217.
        // Other depths get one byte per pixel.
        const size_t rowBytes = p.bitsPerSample == 1 ? (p.width + 7) / 8 : p.width;
        std::vector<unsigned char> row(rowBytes);
        for (int y = 0; y < p.height; ++y) {
            const bool bar = y < p.height / 10;
            // Black is all ones in min-is-white pages but zero in min-is-black ones.
            if (p.bitsPerSample == 1)
                std::memset(row.data(), bar ? 0xff : 0x00, rowBytes);
            else
                std::memset(row.data(), bar ? 0 : 255, rowBytes);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        // Ends this page; the next starts with an empty directory, so every field is set again.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// Overwrites the strip's byte count in place, leaving the file's size and other tags alone. Pages
// count from zero, and the page must exist.
void cutStripShort(const std::string& path, int page) {
    std::string bytes = readFile(path);
    auto u16 = [&](size_t at) {
        if (at + 2 > bytes.size())
            throw std::runtime_error("not a TIFF: " + path);
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                     static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.compare(0, 4, std::string("II*\0", 4)) != 0)
        throw std::runtime_error("not a little-endian TIFF: " + path);
    size_t ifd = u32(4);
    // A directory is a two-byte entry count, 12 bytes per entry, then the next directory's offset.
    // With 14 entries at offset 8, that offset lies at 8 + 2 + 168 = 178.
    for (int i = 0; i < page; ++i)
        ifd = u32(ifd + 2 + 12 * u16(ifd));
    for (uint32_t e = 0, n = u16(ifd); e < n; ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != TIFFTAG_STRIPBYTECOUNTS)
            continue;
        // Only a single count is stored in the entry itself; for several, the value field may hold
        // an offset to them instead.
        if (u32(entry + 4) != 1)
            throw std::runtime_error("more than one strip: " + path);
        // Short or long: all ones reaches past the end of any small file.
        std::memset(&bytes[entry + 8], 0xff, u16(entry + 2) == TIFF_SHORT ? 2 : 4);
        writeFile(path, bytes);
        return;
    }
    throw std::runtime_error("no strip byte counts: " + path);
}

std::vector<DumpedPage> tiffdump(const std::string& path) {
    std::string out;
    std::vector<DumpedPage> pages;
    if (run({"tiffdump", path}, &out) != 0)
        return pages;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Directory ", 0) == 0) {
            pages.emplace_back();
            continue;
        }
        // "ImageWidth (256) SHORT (3) 1<1728>": the name and the first value.
        const size_t space = line.find(" (");
        const size_t lt = line.find('<');
        // Lines before the first directory have no page to go to.
        if (pages.empty() || space == std::string::npos || lt == std::string::npos || lt < space)
            continue;
        const std::string name = line.substr(0, space);
        char* end = nullptr;
        const double v = std::strtod(line.c_str() + lt + 1, &end);
        // Takes only a number that ends at a space or the closing bracket; text like 12:30 stops
        // at the colon and is skipped.
        if (end == line.c_str() + lt + 1 || (*end != ' ' && *end != '>'))
            continue;
        DumpedPage& p = pages.back();
        if (name == "ImageWidth")
            p.width = static_cast<long>(v);
        if (name == "ImageLength")
            p.height = static_cast<long>(v);
        if (name == "BitsPerSample")
            p.bitsPerSample = static_cast<long>(v);
        if (name == "Compression")
            p.compression = static_cast<long>(v);
        if (name == "FillOrder")
            p.fillOrder = static_cast<long>(v);
        if (name == "Photometric")
            p.photometric = static_cast<long>(v);
        if (name == "XResolution")
            p.xres = v;
        if (name == "YResolution")
            p.yres = v;
    }
    return pages;
}

std::string tiffinfo(const std::string& path) {
    std::string out;
    return run({"tiffinfo", path}, &out) == 0 ? out : std::string();
}

// Counts black pixels with x0 <= x < x1 and y0 <= y < y1; the box may reach past the page. Returns
// -1 if the file, page or any row cannot be read.
long countInk(const std::string& path, int page, int x0, int y0, int x1, int y1) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return -1;
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        TIFFClose(tif);
        return -1;
    }
    uint32_t w = 0, h = 0;
    uint16_t bps = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    std::vector<unsigned char> row(TIFFScanlineSize(tif));
    long ink = 0;
    for (uint32_t y = 0; y < h; ++y) {
        // Rows outside the box are read too, as compressed rows are decoded in order; a bad row
        // below the box also gives -1.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            ink = -1;
            break;
        }
        if (static_cast<int>(y) < y0 || static_cast<int>(y) >= y1)
            continue;
        for (int x = std::max(x0, 0); x < std::min<int>(x1, w); ++x) {
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in byte 1.
            const bool black = bps == 1 ? (row[x / 8] & (0x80 >> (x % 8))) != 0 : row[x] < 128;
            ink += black;
        }
    }
    TIFFClose(tif);
    return ink;
}

namespace {
std::string postScript(int pages) {
    std::string ps = "%!PS\n/Helvetica findfont 36 scalefont setfont\n";
    for (int i = 1; i <= pages; ++i) {
        ps += "72 720 moveto (Page " + std::to_string(i) + ") show\n";
        // showpage resets the line width but not the font, so only the width is set again per
        // page.
        ps += "72 100 moveto 400 600 rlineto 10 setlinewidth stroke showpage\n";
    }
    return ps;
}
}  // namespace

void makePostScript(const std::string& path, int pages) {
    writeFile(path, postScript(pages));
}

void makePdf(const std::string& path, int pages, const std::string& paper) {
    const std::string ps = path + ".ps";
    makePostScript(ps, pages);
    std::vector<std::string> media = {"-sPAPERSIZE=" + paper};
    // Landscape is given as A4's sides swapped, in points, instead of by a paper name.
    if (paper == "a4-landscape")
        media = {"-dDEVICEWIDTHPOINTS=842", "-dDEVICEHEIGHTPOINTS=595"};
    std::vector<std::string> argv = {
        "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dFIXEDMEDIA"};
    argv.insert(argv.end(), media.begin(), media.end());
    argv.push_back("-sOutputFile=" + path);
    argv.push_back(ps);
    const int rc = run(argv);
    // Removed before the result is checked, so a failed run leaves no PostScript behind.
    std::filesystem::remove(ps);
    if (rc != 0)
        throw std::runtime_error("gs could not make " + path);
}

// Renders a single A4 page; at 200 dpi its 595 points of width become about 1653 pixels.
void makeImage(const std::string& path, const std::string& device, int dpi) {
    const std::string ps = path + ".ps";
    makePostScript(ps, 1);
    const int rc = run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + device,
                        "-r" + std::to_string(dpi), "-sPAPERSIZE=a4", "-dFIXEDMEDIA",
                        "-sOutputFile=" + path, ps});
    std::filesystem::remove(ps);
    if (rc != 0)
        throw std::runtime_error("gs could not make " + path);
}

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

}  // namespace pagetools
