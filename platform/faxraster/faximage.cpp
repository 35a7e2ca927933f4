/*
 * Keeps one leptonica bitmap with its resolution and TIFF tags, and turns pictures of other sizes
 * and depths into fax pages. Each object owns its bitmap; moves hand it on and leave the source
 * empty, and an empty image answers 0 for its sizes and resolutions. Loading checks the size in
 * the file's header before any pixel is decoded. Conversion to a fax page goes through grey,
 * scaling and reduction to one bit, and then centres the result on a white page.
 */
#include "platform/faxraster/faximage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include <leptonica/allheaders.h>

namespace {

// The severity is a setting of the whole process, so it is made once, even when several threads
// arrive here together.
void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

constexpr int kFaxWidth = 1728;
constexpr int kFaxXDpi = 204;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The largest frame of a GIF file: the library has no header reader for GIF and decodes every
// frame into a buffer of the frame's claimed size, so the sizes are read here first.
bool gifSize(const std::string& path, int& width, int& height) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    unsigned char head[13];
    if (!f || std::fread(head, 1, sizeof head, f.get()) != sizeof head)
        return false;
    // Sizes are little-endian 16-bit values after the six-byte signature: C0 06 gives 0xC0 | 6 <<
    // 8 = 1728. This is the logical screen; a frame may claim more, which the loop below takes
    // into account.
    width = head[6] | head[7] << 8;
    height = head[8] | head[9] << 8;
    // The top bit says that a colour table follows; the low three bits n give 2^(n+1) entries of
    // three bytes. With n = 7 that is 3 << 8 = 768 bytes to skip.
    auto skipTable = [&](unsigned char flags) {
        return !(flags & 0x80) || std::fseek(f.get(), 3L << ((flags & 7) + 1), SEEK_CUR) == 0;
    };
    // Data comes as runs of a length byte and that many bytes, ended by a zero length. The end of
    // the file also stops the loop and is accepted, so a cut-off GIF still yields the sizes seen
    // so far.
    auto skipSubBlocks = [&] {
        for (int n; (n = std::fgetc(f.get())) > 0;)
            if (std::fseek(f.get(), n, SEEK_CUR) != 0)
                return false;
        return !std::ferror(f.get());
    };
    if (!skipTable(head[10]))
        return false;
    for (int block; (block = std::fgetc(f.get())) != EOF && block != 0x3B;) {
        if (block == 0x21) {  // extension: label, then data
            if (std::fgetc(f.get()) == EOF || !skipSubBlocks())
                return false;
        } else if (block == 0x2C) {  // frame: position, size, flags, table, LZW data
            unsigned char desc[9];
            if (std::fread(desc, 1, sizeof desc, f.get()) != sizeof desc)
                return false;
            width = std::max(width, desc[4] | desc[5] << 8);
            height = std::max(height, desc[6] | desc[7] << 8);
            // The single byte read between the table and the data is the LZW code size.
            if (!skipTable(desc[8]) || std::fgetc(f.get()) == EOF || !skipSubBlocks())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

CFaxImage::CFaxImage() = default;

CFaxImage::CFaxImage(Pix* pix) : pix_(pix) {}

CFaxImage::~CFaxImage() {
    if (pix_)
        pixDestroy(&pix_);
}

// The source's pointer is set to null, otherwise both destructors would release the same bitmap.
CFaxImage::CFaxImage(CFaxImage&& other) noexcept
    : pix_(std::exchange(other.pix_, nullptr)), tags_(std::move(other.tags_)) {}

CFaxImage& CFaxImage::operator=(CFaxImage&& other) noexcept {
    // Without this test a self-assignment would destroy the bitmap before taking it over.
    if (this != &other) {
        if (pix_)
            pixDestroy(&pix_);
        pix_ = std::exchange(other.pix_, nullptr);
        tags_ = std::move(other.tags_);
    }
    return *this;
}

bool CFaxImage::load(const std::string& path, std::string& error) {
    quietLibrary();
    // For a GIF bps and spp stay 0, so the colour limit applies: 12000 x 12000 is 144 million
    // pixels and is refused, while a one-bit PNG of that size is within its limit of 400 million.
    l_int32 format = IFF_UNKNOWN, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    findFileFormat(path.c_str(), &format);
    const bool header = format == IFF_GIF
                            ? gifSize(path, w, h)
                            : pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) == 0;
    if (!header) {
        error = path + ": not an image that can be read";
        return false;
    }
    // Negative sizes become 0 before the cast, which would turn them into huge values. The product
    // of two 32-bit sizes fits in 64 bits.
    const uint64_t area =
        static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0));
    if (w <= 0 || h <= 0 || area > (bps == 1 && spp == 1 ? kMaxBilevelPixels : kMaxColourPixels)) {
        error = path + ": the image is too large (" + std::to_string(w) + " x " +
                std::to_string(h) + " pixels)";
        return false;
    }
    Pix* pix = pixRead(path.c_str());
    if (!pix) {
        error = path + ": not an image that can be read";
        return false;
    }
    // The old bitmap goes only now that the new one is decoded, so a failed load leaves the image
    // as it was. The tags are reset because they described the old page.
    if (pix_)
        pixDestroy(&pix_);
    pix_ = pix;
    tags_ = FaxPageTags{};
    return true;
}

int CFaxImage::getWidth() const {
    return pix_ ? pixGetWidth(pix_) : 0;
}
int CFaxImage::getHeight() const {
    return pix_ ? pixGetHeight(pix_) : 0;
}
int CFaxImage::getBpp() const {
    return pix_ ? pixGetDepth(pix_) : 0;
}
int CFaxImage::getXDpi() const {
    return pix_ ? pixGetXRes(pix_) : 0;
}
int CFaxImage::getYDpi() const {
    return pix_ ? pixGetYRes(pix_) : 0;
}

void CFaxImage::setDpi(int x, int y) {
    if (pix_)
        pixSetResolution(pix_, x, y);
}

bool CFaxImage::rotateRight() {
    if (!pix_)
        return false;
    // Read before the old bitmap is destroyed, then set crosswise: a page at 204 x 98 dpi comes
    // out at 98 x 204.
    const int x = getXDpi(), y = getYDpi();
    Pix* turned = pixRotate90(pix_, 1);
    if (!turned)
        return false;
    pixDestroy(&pix_);
    pix_ = turned;
    pixSetResolution(pix_, y, x);
    return true;
}

CFaxImage CFaxImage::toFaxPage(int yDpi) const {
    quietLibrary();
    if (!pix_)
        return CFaxImage();
    const int w = getWidth();
    const int xres = getXDpi(), yres = getYDpi();
    const int depth = getBpp();

    // Fax pixels across per source pixel, never wider than the page.
    double sx = xres > 0 ? double(kFaxXDpi) / xres : 1.0;
    if (w * sx > kFaxWidth)
        sx = double(kFaxWidth) / w;
    // How far the page shrinks beyond the plain change of resolution; the height must shrink by as
    // much to keep its proportions. For 2550 x 3300 at 300 dpi and yDpi 196, sx is 0.68, but 1734
    // pixels are too wide, so sx becomes 0.6776, shrink 0.9965 and sy 0.6511, about 2149 rows.
    const double shrink = xres > 0 ? sx * xres / kFaxXDpi : sx;
    // When a resolution is unknown the source pixels are taken as square, so sy is sx corrected by
    // yDpi / 204.
    const double sy = (xres > 0 && yres > 0) ? shrink * yDpi / yres : sx * yDpi / kFaxXDpi;

    // Nothing to scale: a copy keeps the exact dots and skips the trip through grey.
    if (depth == 1 && w == kFaxWidth && std::abs(sx - 1.0) < 1e-9 && std::abs(sy - 1.0) < 1e-9) {
        CFaxImage same(pixCopy(nullptr, pix_));
        same.setDpi(kFaxXDpi, yDpi);
        return same;
    }

    Pix* flat = nullptr;  // grey, with transparency laid on white
    if (pixGetSpp(pix_) == 4) {
        Pix* blended = pixAlphaBlendUniform(pix_, 0xffffff00);
        flat = blended ? pixConvertTo8(blended, 0) : nullptr;
        pixDestroy(&blended);
    } else {
        flat = pixConvertTo8(pix_, 0);
    }
    if (!flat)
        return CFaxImage();
    // A clone is another reference to the same bitmap, so destroying `flat` and later `scaled`
    // stays balanced on both branches.
    Pix* scaled = (std::abs(sx - 1.0) < 1e-9 && std::abs(sy - 1.0) < 1e-9)
                      ? pixClone(flat)
                      : pixScale(flat, static_cast<l_float32>(sx), static_cast<l_float32>(sy));
    pixDestroy(&flat);
    if (!scaled)
        return CFaxImage();
    // Line art stays sharp; grey and colour pictures are dithered.
    Pix* bits = depth == 1 ? pixThresholdToBinary(scaled, 128) : pixDitherToBinary(scaled);
    pixDestroy(&scaled);
    if (!bits)
        return CFaxImage();

    // Rounding in the scaler can add a column or leave no row, so the width is cut to the page and
    // the height is at least 1.
    const int bw = std::min(pixGetWidth(bits), kFaxWidth);
    const int bh = std::max(pixGetHeight(bits), 1);
    Pix* page = pixCreate(kFaxWidth, bh, 1);
    // A new bitmap is all zero, which is white at one bit, so the margins need no painting. A
    // picture 1000 pixels wide starts at column (1728 - 1000) / 2 = 364.
    if (page)
        pixRasterop(page, (kFaxWidth - bw) / 2, 0, bw, bh, PIX_SRC, bits, 0, 0);
    pixDestroy(&bits);
    CFaxImage result(page);
    result.setDpi(kFaxXDpi, yDpi);
    // Only the text tags are carried over. Compression stays 0, which makes the TIFF writer choose
    // Group 3.
    result.tags_.description = tags_.description;
    result.tags_.dateTime = tags_.dateTime;
    return result;
}
