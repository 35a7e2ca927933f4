/*
 * Reads, checks and writes multi-page TIFF files through libtiff. The reading calls share one loop
 * over the file's directories and pass it a function that handles the current page: it reads the
 * tags, and where pixels are wanted it compares the size with a set of limits before decoding.
 * Both ways of writing feed one routine that encodes page after page into a pending file and
 * commits it after the TIFF is closed. libtiff's messages land in a string given at opening; the
 * page loop takes a non-empty string as a failure, so it has to start empty.
 */
#include "platform/faxraster/faxtiff.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include "platform/safefile.h"

namespace {

// libtiff's messages go to the caller's error text, never to stderr.
int collectError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    // The first message is kept, because later ones tend to be consequences of it. Returning 1
    // tells libtiff that the message is dealt with, so its global handler is not called.
    auto* text = static_cast<std::string*>(user);
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (text->empty())
        *text = std::string(module ? module : "TIFF") + ": " + buf;
    return 1;
}

// Warnings leave no trace in the error text, so an odd but readable tag does not fail a file.
int dropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The options can be freed as soon as the file is open, but `errors` must live as long as the TIFF
// handle, which keeps the pointer for its later messages.
std::unique_ptr<TIFFOpenOptions, OptionsDeleter> makeOptions(std::string* errors) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), collectError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), dropWarning, nullptr);
    return opts;
}

TiffPtr openRead(const std::string& path, std::string& error) {
    // Asked first so that a missing or unreadable file is reported with the system's own reason.
    if (::access(path.c_str(), R_OK) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto opts = makeOptions(&error);
    TiffPtr tif(TIFFOpenExt(path.c_str(), "r", opts.get()));
    if (!tif && error.empty())
        error = path + ": not a TIFF file";
    return tif;
}

int toDpi(float value, uint16_t unit) {
    // Written as !(value > 0) so that NaN is rejected along with zero and negative values; 0
    // stands for an unknown resolution.
    if (!(value > 0.0f) || !std::isfinite(value))
        return 0;
    // 80.3 dots per centimetre are 203.96 per inch, which rounds to 204.
    double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return static_cast<int>(std::lround(dpi));
}

void readResolution(TIFF* tif, int& xDpi, int& yDpi) {
    float xr = 0, yr = 0;
    // A file without the unit tag counts as dots per inch; a missing resolution itself gives 0.
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    xDpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) ? toDpi(xr, unit) : 0;
    yDpi = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) ? toDpi(yr, unit) : 0;
}

std::string textTag(TIFF* tif, ttag_t tag) {
    const char* s = nullptr;
    // The string belongs to the TIFF handle and lasts no longer than the current directory, hence
    // the copy.
    return TIFFGetField(tif, tag, &s) && s ? std::string(s) : std::string();
}

FaxTiffPageInfo readDirectory(TIFF* tif) {
    FaxTiffPageInfo info;
    // A missing size tag leaves 0 here, which the callers that go on to list or decode the page
    // refuse.
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, comp = COMPRESSION_NONE, fill = FILLORDER_MSB2LSB;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &comp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill);
    // A width above the int range turns negative (0xFFFFFFFF becomes -1) and so falls under the
    // same test as a width of zero.
    info.width = static_cast<int>(w);
    info.height = static_cast<int>(h);
    info.bitsPerSample = bps;
    info.samplesPerPixel = spp;
    info.compression = comp;
    info.fillOrder = fill;
    readResolution(tif, info.xDpi, info.yDpi);
    return info;
}

// Bytes a page decodes to (rows padded to whole bytes), from all of width, height, bits and
// samples; UINT64_MAX when that does not fit.
uint64_t decodedBytes(const FaxTiffPageInfo& info) {
    // A one-bit page of 1728 x 2292 has rows of 1728 / 8 = 216 bytes and decodes to 495072 bytes.
    // An overflow or a bad value gives the largest number, which exceeds the byte limits below.
    uint64_t bitsPerRow = 0, bytes = 0;
    if (info.width <= 0 || info.height <= 0 || info.bitsPerSample <= 0 ||
        info.samplesPerPixel <= 0 ||
        __builtin_mul_overflow(static_cast<uint64_t>(info.width),
                               static_cast<uint64_t>(info.bitsPerSample) * info.samplesPerPixel,
                               &bitsPerRow) ||
        __builtin_mul_overflow(bitsPerRow / 8 + (bitsPerRow % 8 != 0),
                               static_cast<uint64_t>(info.height), &bytes))
        return UINT64_MAX;
    return bytes;
}

// How large a page may be: a fax page, or a page of any document.
struct PageBounds {
    uint64_t width, height;  // each
    uint64_t bilevelPixels, colourPixels;
    uint64_t bytes;  // decoded as stored, and for other than one-bit pages four bytes a pixel
};

// Colour pages are decoded to four bytes a pixel, so their pixel limit is a quarter of the byte
// limit.
constexpr PageBounds kFaxPage{CFaxTiff::kMaxFaxPageWidth, CFaxTiff::kMaxFaxPageLength,
                              uint64_t{CFaxTiff::kMaxFaxPageWidth} * CFaxTiff::kMaxFaxPageLength,
                              CFaxTiff::kMaxFaxPageBytes / 4, CFaxTiff::kMaxFaxPageBytes};
// No side can exceed UINT32_MAX here, so a document page is limited by its area and bytes alone.
constexpr PageBounds kDocumentPage{UINT32_MAX, UINT32_MAX, CFaxImage::kMaxBilevelPixels,
                                   CFaxImage::kMaxColourPixels, CFaxImage::kMaxDecodedBytes};

// The page's size is checked before anything is allocated for it.
bool sizeAllowed(const FaxTiffPageInfo& info, bool bilevel, const PageBounds& bounds,
                 std::string& fault) {
    // This test comes first because the casts below would turn a negative size into a huge one.
    if (info.width <= 0 || info.height <= 0) {
        fault = " has a bad size";
        return false;
    }
    const uint64_t width = static_cast<uint64_t>(info.width);
    const uint64_t height = static_cast<uint64_t>(info.height);
    if (width > bounds.width || height > bounds.height) {
        fault = " is larger than a fax page (" + std::to_string(width) + " x " +
                std::to_string(height) + " pixels)";
        return false;
    }
    // Both sides fit in 31 bits, so the product cannot overflow. `bilevel` is the caller's
    // statement of how it will decode the page, not merely how the page is stored.
    if (width * height > (bilevel ? bounds.bilevelPixels : bounds.colourPixels)) {
        fault = " has a bad size";
        return false;
    }
    // The pixel count does not show how deep the samples are: 10000 x 10000 pixels pass the
    // document limit, but with five 16-bit samples they take 1000 million bytes, over the limit of
    // 800 million.
    if (decodedBytes(info) > bounds.bytes) {
        fault = " is too large to decode";
        return false;
    }
    return true;
}

// Decodes every strip or tile of the current page into `buffer`, which is reused between pages.
bool decodePage(TIFF* tif, const PageBounds& bounds, std::vector<uint8_t>& buffer,
                std::string& error) {
    // Runs the decoder over the whole page for its verdict; the pixels are overwritten by the next
    // strip or tile and not used.
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const tmsize_t size = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    uint32_t tileWidth = 0, tileLength = 0;
    if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
                  !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) ||
                  uint64_t{tileWidth} * tileLength > bounds.colourPixels)) {
        error = "bad tile size";  // tiles may claim more than the page
        return false;
    }
    // A negative size would become huge in this cast and be refused here; zero is caught by the
    // next test.
    if (static_cast<uint64_t>(size) > bounds.bytes) {
        error = tiled ? "tile too large" : "strip too large";
        return false;
    }
    if (count == 0 || size <= 0) {
        if (error.empty())
            error = "no image data";
        return false;
    }
    // The buffer only grows, so a document with pages of equal size allocates once.
    if (buffer.size() < static_cast<size_t>(size))
        buffer.resize(static_cast<size_t>(size));
    for (uint32_t i = 0; i < count; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, i, buffer.data(), size)
                                   : TIFFReadEncodedStrip(tif, i, buffer.data(), size);
        // libtiff can report an error and still return bytes, so a message in `error` fails the
        // page as well. A result shorter than `size` is accepted, as the last strip may have fewer
        // rows.
        if (got < 0 || !error.empty()) {
            if (error.empty())
                error = std::string("cannot decode ") + (tiled ? "tile " : "strip ") +
                        std::to_string(i);
            return false;
        }
    }
    return true;
}

Pix* decodeBilevel(TIFF* tif, uint32_t w, uint32_t h, uint16_t photometric, std::string& error) {
    Pix* pix = pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 1);
    if (!pix)
        return nullptr;
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    // Rounded up to whole bytes: 1728 pixels take 216, and 1729 take 217.
    const size_t rowBytes = (w + 7) / 8;
    // The copy below takes rowBytes from a line of lineSize bytes, so a shorter line would be read
    // past its end.
    if (lineSize < static_cast<tmsize_t>(rowBytes)) {
        pixDestroy(&pix);
        error = "bad scanline size";
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> line(new uint8_t[lineSize]);
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    // Rows are read from top to bottom because a compressed strip can be decoded only in sequence.
    for (uint32_t row = 0; row < h; ++row) {
        if (TIFFReadScanline(tif, line.get(), row, 0) < 0) {
            pixDestroy(&pix);
            if (error.empty())
                error = "cannot decode row " + std::to_string(row);
            return nullptr;
        }
        // Bitmap rows are padded to 32-bit words, so the step from row to row is wpl words and not
        // rowBytes.
        std::memcpy(data + static_cast<size_t>(row) * wpl, line.get(), rowBytes);
    }
    pixEndianByteSwap(pix);  // rows were copied as big-endian bytes
    // In the bitmap a 1 is black. Pages stored with 0 as black are turned over here, so later code
    // need not know the photometric value.
    if (photometric == PHOTOMETRIC_MINISBLACK)
        pixInvert(pix, pix);
    return pix;
}

Pix* decodeRgba(TIFF* tif, uint32_t w, uint32_t h, std::string& error) {
    // Four bytes a pixel, on top of the bitmap made below. The caller has checked the size
    // already, and a failed allocation is caught in withMemory.
    std::unique_ptr<uint32_t[]> raster(new uint32_t[static_cast<size_t>(w) * h]);
    // Top-left orientation makes row 0 the top row; the plain form of this call would deliver the
    // page bottom-up. The final 1 makes the first decoding error stop the read.
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.get(), ORIENTATION_TOPLEFT, 1)) {
        if (error.empty())
            error = "cannot decode the page";
        return nullptr;
    }
    Pix* pix = pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 32);
    if (!pix)
        return nullptr;
    l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (uint32_t y = 0; y < h; ++y) {
        l_uint32* out = data + static_cast<size_t>(y) * wpl;
        const uint32_t* in = raster.get() + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            l_uint32 px = 0;
            // libtiff and leptonica order the colours differently inside the word, so each pixel
            // is taken apart and put together again; alpha is dropped.
            composeRGBPixel(TIFFGetR(in[x]), TIFFGetG(in[x]), TIFFGetB(in[x]), &px);
            out[x] = px;
        }
    }
    return pix;
}

// Tells whether a page can be written back with the compression it was read with. A listed scheme
// still needs its codec in the installed libtiff, so that is asked as well.
bool encodableOneBit(int compression) {
    switch (compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_LZW:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_ADOBE_DEFLATE:
            return TIFFIsCODECConfigured(static_cast<uint16_t>(compression));
        default:
            return false;
    }
}

// Writes one image as the next directory of the file. The image must be valid: its bitmap is used
// without a test, and the callers check it beforehand.
bool writePage(TIFF* tif, const CFaxImage& image, int index, int count, std::string& error) {
    Pix* src = image.pix();
    const int depth = pixGetDepth(src);
    // Anything but one bit and plain grey becomes RGB.
    Pix* conv = nullptr;
    if (depth != 1 && !(depth == 8 && !pixGetColormap(src)) && depth != 32)
        conv = pixConvertTo32(src);
    else if (depth == 8 && pixGetColormap(src))
        conv = pixConvertTo32(src);
    // `conv` belongs to this function and is destroyed below, while `src` stays the image's own.
    // Depths such as 2, 4 and 16 get here as 32 bits, and so does an 8-bit page with a palette,
    // whose values are indexes and not greys.
    Pix* pix = conv ? conv : src;
    const int d = pixGetDepth(pix);
    const uint32_t w = static_cast<uint32_t>(pixGetWidth(pix));
    const uint32_t h = static_cast<uint32_t>(pixGetHeight(pix));
    const FaxPageTags& tags = image.tags();

    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (d == 1) {
        // A page that did not come from a TIFF has compression 0 and ends up as Group 3.
        const int comp =
            encodableOneBit(tags.compression) ? tags.compression : COMPRESSION_CCITTFAX3;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // Matches the bitmap, where 1 is black, so the bits are written without inversion.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, comp);
        // The stored options are used again only when the page itself came as Group 3; a page that
        // falls back to it gets 0, plain one-dimensional coding.
        if (comp == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS,
                         tags.compression == COMPRESSION_CCITTFAX3 ? tags.group3Options : 0);
        // libtiff arranges the bits for the chosen order, so the rows below are given with the
        // leftmost pixel in the highest bit either way.
        TIFFSetField(tif, TIFFTAG_FILLORDER,
                     tags.fillOrder == FILLORDER_LSB2MSB ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
        // The whole page is one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, d == 8 ? 1 : 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, d == 8 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // Comes after the size, sample and compression tags because libtiff works the strip size
        // out from them.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    // Left out when either value is unknown, so that reading the file again gives 0 and not a
    // made-up resolution.
    if (image.getXDpi() > 0 && image.getYDpi() > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.getXDpi()));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.getYDpi()));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Page numbers count from 0, followed by the total.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index),
                 static_cast<uint16_t>(count));
    if (!tags.description.empty())
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, tags.description.c_str());
    if (!tags.dateTime.empty())
        TIFFSetField(tif, TIFFTAG_DATETIME, tags.dateTime.c_str());

    bool ok = true;
    const l_int32 wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    // Three bytes a pixel is the widest row written, for RGB; grey and one-bit rows use the front
    // of the same buffer.
    std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(w) * 3 + 4]);
    for (uint32_t y = 0; y < h && ok; ++y) {
        const l_uint32* in = data + static_cast<size_t>(y) * wpl;
        uint8_t* out = line.get();
        if (d == 1) {
            // Bitmap words are in the machine's byte order; the macro picks bytes in picture order
            // on any machine.
            for (uint32_t b = 0; b < (w + 7) / 8; ++b)
                out[b] = GET_DATA_BYTE(in, b);
        } else if (d == 8) {
            for (uint32_t x = 0; x < w; ++x)
                out[x] = GET_DATA_BYTE(in, x);
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                l_int32 r, g, b;
                extractRGBValues(in[x], &r, &g, &b);
                out[3 * x] = static_cast<uint8_t>(r);
                out[3 * x + 1] = static_cast<uint8_t>(g);
                out[3 * x + 2] = static_cast<uint8_t>(b);
            }
        }
        ok = TIFFWriteScanline(tif, out, y, 0) >= 0;
    }
    // The rows have already been handed to libtiff, so the converted copy can go before the
    // directory is written.
    if (conv)
        pixDestroy(&conv);
    // Closes this page's directory and starts an empty one; without it the next page's tags would
    // land on this page.
    if (ok)
        ok = TIFFWriteDirectory(tif) != 0;
    if (!ok && error.empty())
        error = "cannot encode page " + std::to_string(index + 1);
    return ok;
}

// Runs readPage on every directory of the file. readPage adds the page, or gives the fault
// that follows "page N"; on any failure pages is left empty and error names file and page.
// error also collects libtiff's messages, so it starts empty.
template <class Page, class ReadPage>
bool readEachPage(const std::string& path, std::vector<Page>& pages, std::string& error,
                  ReadPage readPage) {
    pages.clear();
    error.clear();
    TiffPtr tif = openRead(path, error);
    if (!tif)
        return false;
    do {
        std::string fault;
        if (!readPage(tif.get(), fault)) {
            // The page number comes from the pages added so far, so readPage must add exactly one
            // for each success: a fault after two good pages is reported as page 3.
            error = path + ": page " + std::to_string(pages.size() + 1) + fault;
            pages.clear();
            return false;
        }
    } while (TIFFReadDirectory(tif.get()));
    // TIFFReadDirectory gives 0 both at the end of the file and at a broken directory, and only
    // the message tells them apart. The test also catches a message left behind by a page whose
    // decoder returned success.
    if (!error.empty()) {  // a damaged chain of directories
        error = path + ": " + error;
        pages.clear();
        return false;
    }
    return true;
}

// A page too large to hold fails the read instead of escaping it.
template <class Page, class Read>
bool withMemory(const std::string& path, std::vector<Page>& pages, std::string& error, Read read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        // Clearing first releases the decoded bitmaps, which leaves room for building the message.
        pages.clear();
        error = path + ": not enough memory for the pages";
        return false;
    }
}

}  // namespace

bool CFaxTiff::readInfo(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                        std::string& error) {
    // Reads tags only and decodes no pixels, so a good result says nothing about the image data.
    return readEachPage(path, pages, error, [&](TIFF* tif, std::string& fault) {
        const FaxTiffPageInfo info = readDirectory(tif);
        if (info.width <= 0 || info.height <= 0) {
            fault = " has no size";
            return false;
        }
        pages.push_back(info);
        return true;
    });
}

bool CFaxTiff::checkPages(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                          std::string& error) {
    return withMemory(path, pages, error, [&] { return checkAllPages(path, pages, error); });
}

bool CFaxTiff::checkAllPages(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                             std::string& error) {
    // Kept outside the page function so that the pages share it.
    std::vector<uint8_t> buffer;
    return readEachPage(path, pages, error, [&](TIFF* tif, std::string& fault) {
        const FaxTiffPageInfo info = readDirectory(tif);
        // Here one bit and one sample are enough to count as bilevel, tiled or not, because the
        // data is decoded as stored and not expanded to RGB.
        if (!sizeAllowed(info, info.bitsPerSample == 1 && info.samplesPerPixel == 1, kFaxPage,
                         fault))
            return false;
        if (!decodePage(tif, kFaxPage, buffer, error)) {
            fault = ": " + error;
            return false;
        }
        pages.push_back(info);
        return true;
    });
}

bool CFaxTiff::readPages(const std::string& path, std::vector<CFaxImage>& pages, std::string& error,
                         bool faxPages) {
    return withMemory(path, pages, error,
                      [&] { return readAllPages(path, pages, error, faxPages); });
}

bool CFaxTiff::readAllPages(const std::string& path, std::vector<CFaxImage>& pages,
                            std::string& error, bool faxPages) {
    const PageBounds& bounds = faxPages ? kFaxPage : kDocumentPage;
    return readEachPage(path, pages, error, [&](TIFF* tif, std::string& fault) {
        const FaxTiffPageInfo info = readDirectory(tif);
        // Stays in force when the page has no photometric tag.
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        // The row reader cannot handle tiles, so a tiled one-bit page goes through RGB, counts
        // against the smaller colour limit and comes out with 32 bits a pixel.
        const bool bilevel =
            info.bitsPerSample == 1 && info.samplesPerPixel == 1 && !TIFFIsTiled(tif) &&
            (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
        if (!sizeAllowed(info, bilevel, bounds, fault))
            return false;
        Pix* pix = bilevel ? decodeBilevel(tif, info.width, info.height, photometric, error)
                           : decodeRgba(tif, info.width, info.height, error);
        if (!pix) {
            fault = ": " + error;
            return false;
        }
        // From here the image owns the bitmap, so an exception in the steps below still releases
        // it.
        CFaxImage page(pix);
        page.setDpi(info.xDpi, info.yDpi);
        page.tags().compression = info.compression;
        page.tags().fillOrder = info.fillOrder;
        // Pages of other compressions lack this tag and keep the options at 0.
        uint32_t g3 = 0;
        if (TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &g3))
            page.tags().group3Options = static_cast<int>(g3);
        page.tags().description = textTag(tif, TIFFTAG_IMAGEDESCRIPTION);
        page.tags().dateTime = textTag(tif, TIFFTAG_DATETIME);
        pages.push_back(std::move(page));
        return true;
    });
}

bool CFaxTiff::writePages(const std::string& path, const std::vector<CFaxImage>& pages,
                          std::string& error) {
    // Checked for the whole list before a file is created, so a bad page late in the document
    // costs no encoding.
    for (const auto& p : pages) {
        if (!p.isValid()) {
            error = path + ": empty page";
            return false;
        }
    }
    try {
        // Passes pointers into the caller's vector and leaves the second argument untouched, so no
        // page is copied.
        return writeAllPages(
            path, static_cast<int>(pages.size()),
            [&pages](int i, CFaxImage&) { return &pages[static_cast<size_t>(i)]; }, error);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to write the pages";
        return false;
    }
}

bool CFaxTiff::writePages(const std::string& path, int count,
                          const std::function<CFaxImage(int)>& pageAt, std::string& error) {
    try {
        return writeAllPages(
            path, count,
            [&pageAt](int i, CFaxImage& held) {
                // The page is made when its turn comes and stored in the writer's own variable, so
                // a long document needs memory for one page at a time.
                held = pageAt(i);
                return &held;
            },
            error);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to write the pages";
        return false;
    }
}

// The encoding behind both writePages calls. `pageAt` returns either a page that lives elsewhere
// or one it has placed in its second argument; null or an empty page stops the writing.
bool CFaxTiff::writeAllPages(const std::string& path, int count,
                             const std::function<const CFaxImage*(int, CFaxImage&)>& pageAt,
                             std::string& error) {
    if (count <= 0) {
        error = path + ": no page to write";
        return false;
    }
    fax::platform::PendingFile file(path);
    if (!file.result()) {
        error = file.result().message(path);
        return false;
    }
    std::string tiffError;
    auto opts = makeOptions(&tiffError);
    TIFF* tif = TIFFFdOpenExt(file.fd(), file.path().c_str(), "w", opts.get());
    // When the opening fails the descriptor still belongs to `file`, which is why it is released
    // only after this test.
    if (!tif) {
        error = path + ": " + (tiffError.empty() ? "cannot create the file" : tiffError);
        return false;
    }
    file.release();  // TIFFClose closes it
    bool ok = true;
    CFaxImage held;
    for (int i = 0; i < count && ok; ++i) {
        const CFaxImage* page = pageAt(i, held);
        if (!page || !page->isValid()) {
            tiffError = "empty page";
            ok = false;
        } else {
            ok = writePage(tif, *page, i, count, tiffError);
        }
        // Frees the page before the next is made; otherwise the old one would last until the
        // assignment inside pageAt, and two would be in memory at once.
        held = CFaxImage();
    }
    // Closed on success and failure alike, and before the commit, because closing may still write
    // buffered data.
    TIFFClose(tif);
    // Returning without a commit means that the new content is not put in the target's place.
    if (!ok) {
        error = path + ": " + tiffError;
        return false;
    }
    const fax::platform::SaveResult saved = file.commit();
    if (!saved)
        error = saved.message(path);
    return static_cast<bool>(saved);
}

// The caller closes the handle and keeps `errors` alive until then. With a descriptor of 0 or more
// the file is already open and `path` serves as its name in messages; null means that the opening
// failed.
TIFF* CFaxTiff::open(const std::string& path, const char* mode, std::string& errors, int fd) {
    auto opts = makeOptions(&errors);
    return fd >= 0 ? TIFFFdOpenExt(fd, path.c_str(), mode, opts.get())
                   : TIFFOpenExt(path.c_str(), mode, opts.get());
}

// The codes are page widths in millimetres at 204 dpi: 1728 * 25.4 / 204 = 215.2, 2048 gives 255,
// 2432 gives 302.8 and 1216 gives 151.4. Any other width is treated as the 1728 pixel page.
int CFaxTiff::pageWidthCode(int widthPixels) {
    switch (widthPixels) {
        case 2432:
            return 303;
        case 2048:
            return 255;
        case 1216:
            return 151;
        default:
            return 215;
    }
}

bool CFaxTiff::getFaxParams(const std::string& path, FaxTiffParams& params) {
    // Cleared first, so after a failure the caller finds default values and not those of an
    // earlier file.
    params = FaxTiffParams{};
    std::string error;
    TiffPtr tif = openRead(path, error);
    if (!tif)
        return false;
    // Sizes, resolution and texts describe the first page only; later pages add just to the count.
    const FaxTiffPageInfo first = readDirectory(tif.get());
    params.description = textTag(tif.get(), TIFFTAG_IMAGEDESCRIPTION);
    params.dateTime = textTag(tif.get(), TIFFTAG_DATETIME);
    params.pageCount = TIFFNumberOfDirectories(tif.get());
    params.resolution = first.yDpi;
    const int w = first.width;
    // Standard fax widths get their fixed code even if the stored resolution is slightly off.
    // Others are converted: 1700 pixels at 200 dpi are 215.9 mm, so 216. Without a resolution an
    // unusual width falls back to 215.
    params.pageWidth = (w == 1728 || w == 2048 || w == 2432 || w == 1216 || first.xDpi <= 0)
                           ? pageWidthCode(w)
                           : static_cast<int>(std::lround(w * 25.4 / first.xDpi));
    // 2292 rows at 196 dpi give 297 mm; without a vertical resolution the length is 0, for
    // unknown.
    params.pageLength =
        first.yDpi > 0 ? static_cast<int>(std::lround(first.height * 25.4 / first.yDpi)) : 0;
    return true;
}
