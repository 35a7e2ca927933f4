#include "print/render/faxpagewriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <tiffio.h>

#include "print/render/monodither.h"

void setFaxPageFields(int pageCount, int pageIndex, int width, int lines, TIFF* tif, int yres) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(lines));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(lines));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(yres));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0u);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageIndex),
                 static_cast<uint16_t>(pageCount));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "FaxDesk Tiff Printer...");
    TIFFSetField(tif, TIFFTAG_BADFAXLINES, 0u);
    TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
    TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, 0u);
}

namespace fax::render {

namespace {

// Codes the rows as strip 0 and ends the directory.
bool writeStrip(TIFF* tif, uint8_t* rows, size_t size, std::string& error) {
    const auto bytes = static_cast<tmsize_t>(size);
    if (TIFFWriteEncodedStrip(tif, 0, rows, bytes) != bytes || !TIFFWriteDirectory(tif)) {
        if (error.empty())
            error = "the page cannot be written";
        return false;
    }
    return true;
}

// libtiff's decoder takes at most `width` runs a row: a row that changes colour at every pixel
// from a black first pixel has one more, and makes the page unreadable.
bool tooManyRuns(const uint8_t* row, int width) {
    for (int x = 0; x < width; ++x) {
        const bool ink = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (ink != (x % 2 == 0))
            return false;
    }
    return true;
}

// The canvas lines that make written line y: one at fine resolution, a pair at standard, where
// the last line also takes the canvas's odd last line.
int firstLine(const FaxPageLayout& layout, int y) {
    return layout.lines == layout.fineLines ? y : 2 * y;
}
int endLine(const FaxPageLayout& layout, int y) {
    if (layout.lines == layout.fineLines)
        return y + 1;
    return y + 1 == layout.lines ? layout.fineLines : 2 * y + 2;
}

}  // namespace

bool writeFaxPage(TIFF* tif, const FaxPageLayout& layout, const FaxGreyPage* page, int pageIndex,
                  int pageCount, std::string& error) {
    const int width = layout.width;
    const size_t rowBytes = faxRowBytes(width);
    setFaxPageFields(pageCount, pageIndex, width, layout.lines, tif, layout.yDpi);
    const size_t size = rowBytes * static_cast<size_t>(layout.lines);
    bool asDrawn = page && page->bits && layout.lines == layout.fineLines &&
                   page->stride == static_cast<std::ptrdiff_t>(rowBytes);
    for (int y = 0; asDrawn && y < layout.lines; ++y)
        asDrawn = !tooManyRuns(page->data + rowBytes * y, width);
    if (asDrawn) {
        // One-bit rows at fine resolution are written as they are.
        return writeStrip(tif, const_cast<uint8_t*>(page->data), size, error);
    }
    std::vector<uint8_t> bits(size, 0);
    if (page && page->bits) {
        for (int y = 0; y < layout.lines; ++y) {
            uint8_t* out = bits.data() + rowBytes * y;
            for (int from = firstLine(layout, y); from < endLine(layout, y); ++from) {
                const uint8_t* a = page->data + from * page->stride;
                for (size_t i = 0; i < rowBytes; ++i)
                    out[i] |= a[i];
            }
        }
    } else if (page) {
        // The page inverted (paper black, ink white) as bottom-up 24-bit rows, reduced to one
        // bit by rgb21hiq (light gives 1) and turned top-down: ink comes out as 1 bits, black
        // under min-is-white.
        const size_t rgbRow = dibRowBytes(width, 24);
        std::vector<uint8_t> rgb(rgbRow * static_cast<size_t>(layout.lines), 0);
        for (int y = 0; y < layout.lines; ++y) {
            uint8_t* out = rgb.data() + rgbRow * static_cast<size_t>(layout.lines - 1 - y);
            for (int from = firstLine(layout, y); from < endLine(layout, y); ++from) {
                const uint8_t* a = page->data + from * page->stride;
                for (int x = 0; x < width; ++x)  // the darkest line wins
                    out[3 * x] = std::max(out[3 * x], static_cast<uint8_t>(255 - a[x]));
            }
            for (int x = 0; x < width; ++x)
                out[3 * x + 1] = out[3 * x + 2] = out[3 * x];
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = layout.lines;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        uint8_t scratch[kMonoDitherScratch] = {};
        std::vector<uint8_t> bottomUp(size);
        if (!rgb21hiq(&info, rgb.data(), scratch, bottomUp.data())) {
            error = "the page cannot be reduced to one bit";
            return false;
        }
        for (int y = 0; y < layout.lines; ++y)
            std::memcpy(bits.data() + rowBytes * y,
                        bottomUp.data() + rowBytes * static_cast<size_t>(layout.lines - 1 - y),
                        rowBytes);
    }
    for (int y = 0; y < layout.lines; ++y) {
        uint8_t* row = bits.data() + rowBytes * y;
        if (tooManyRuns(row, width))
            row[0] &= 0x7f;  // a white first pixel: one run fewer
    }
    return writeStrip(tif, bits.data(), size, error);
}

}  // namespace fax::render
