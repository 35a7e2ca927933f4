// faxpdfgen: writes the pages of a TIFF file into a PDF document, one image page each at the
// page's own resolution. One-bit pages keep their pixels (deflated in the PDF); other pages
// are reduced to one bit at half brightness.
//
//     faxpdfgen /i INPUT.tif /e OUTPUT.pdf [/jq QUALITY] [/jr]
//
// /jq and /jr (image quality and compression of colour pages) are accepted and ignored. Exit
// status 0 when the PDF was written, 1 for a bad command line, 2 when the TIFF cannot be read,
// 3 when the PDF cannot be made or written. An earlier OUTPUT stays as it was on failure.

#include <hpdf.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/safefile.h"

namespace {

constexpr uint32_t kMaxSide = 30000;  // pixels: larger pages are refused
constexpr double kDefaultXdpi = 204;
constexpr double kDefaultYdpi = 196;

void onPdfError(HPDF_STATUS error, HPDF_STATUS detail, void* failed) {
    std::fprintf(stderr, "faxpdfgen: PDF error %04X (%u)\n", static_cast<unsigned>(error),
                 static_cast<unsigned>(detail));
    *static_cast<bool*>(failed) = true;
}

// The page as rows of one bit per pixel, set bits black.
bool readPage(TIFF* tiff, uint32_t width, uint32_t height, std::vector<uint8_t>& bits) {
    const std::size_t stride = (width + 7) / 8;
    bits.assign(stride * height, 0);
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bps == 1 && spp == 1 && !TIFFIsTiled(tiff) &&
        static_cast<std::size_t>(TIFFScanlineSize(tiff)) == stride) {
        for (uint32_t row = 0; row < height; ++row) {
            uint8_t* line = bits.data() + row * stride;
            if (TIFFReadScanline(tiff, line, row, 0) < 0)
                return false;
            if (photometric == PHOTOMETRIC_MINISBLACK)
                for (std::size_t i = 0; i < stride; ++i)
                    line[i] = static_cast<uint8_t>(~line[i]);
        }
        if (width % 8)
            for (uint32_t row = 0; row < height; ++row)
                bits[row * stride + stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        return true;
    }
    std::vector<uint32_t> rgba(static_cast<std::size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = rgba[static_cast<std::size_t>(row) * width + x];
            const unsigned grey =
                (TIFFGetR(p) * 299 + TIFFGetG(p) * 587 + TIFFGetB(p) * 114) / 1000;
            if (grey < 128)
                bits[row * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return true;
}

struct Page {
    uint32_t width = 0;
    uint32_t height = 0;
    double xdpi = kDefaultXdpi;
    double ydpi = kDefaultYdpi;
    std::vector<uint8_t> bits;  // rows of one bit per pixel, set bits black
};

// Reads every page of the TIFF in order, giving each to `take`; 0, or 2 when the file or one
// of its pages cannot be read (the pages before it have been given).
int readPages(const std::string& input, const std::function<void(const Page&)>& take) {
    TIFF* tiff = TIFFOpen(input.c_str(), "r");
    if (!tiff) {
        std::fprintf(stderr, "faxpdfgen: cannot read %s\n", input.c_str());
        return 2;
    }
    int rc = 0;
    Page page;
    do {
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
        if (page.width == 0 || page.height == 0 || page.width > kMaxSide ||
            page.height > kMaxSide || !readPage(tiff, page.width, page.height, page.bits)) {
            std::fprintf(stderr, "faxpdfgen: page %d of %s cannot be read\n",
                         static_cast<int>(TIFFCurrentDirectory(tiff)) + 1, input.c_str());
            rc = 2;
            break;
        }
        float xres = 0, yres = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        const bool known = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) &&
                           TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0;
        const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        page.xdpi = known ? xres * scale : kDefaultXdpi;
        page.ydpi = known ? yres * scale : kDefaultYdpi;
        take(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return rc;
}

int convert(const std::string& input, const std::string& output) {
    TIFFSetWarningHandler(nullptr);
    // The whole TIFF is read once before the PDF is begun, so a damaged page makes no document.
    if (const int rc = readPages(input, [](const Page&) {}); rc != 0)
        return rc;
    bool failed = false;
    HPDF_Doc pdf = HPDF_New(onPdfError, &failed);
    if (!pdf)
        return 3;
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    std::vector<uint8_t> grey;
    const int rc = readPages(input, [&](const Page& p) {
        if (failed)
            return;
        // One-bit grey: a set bit is white.
        grey.resize(p.bits.size());
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<uint8_t>(~p.bits[i]);
        HPDF_Image image =
            HPDF_LoadRawImageFromMem(pdf, grey.data(), p.width, p.height, HPDF_CS_DEVICE_GRAY, 1);
        HPDF_Page page = HPDF_AddPage(pdf);
        if (failed || !image || !page)
            return;
        const auto w = static_cast<HPDF_REAL>(p.width * 72.0 / p.xdpi);
        const auto h = static_cast<HPDF_REAL>(p.height * 72.0 / p.ydpi);
        HPDF_Page_SetWidth(page, w);
        HPDF_Page_SetHeight(page, h);
        HPDF_Page_DrawImage(page, image, 0, 0, w, h);
    });
    std::string data;
    if (rc == 0 && !failed && HPDF_SaveToStream(pdf) == HPDF_OK) {
        data.resize(HPDF_GetStreamSize(pdf));
        auto size = static_cast<HPDF_UINT32>(data.size());
        HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(data.data()), &size);
        if (size != data.size())
            failed = true;
    }
    HPDF_Free(pdf);
    if (rc != 0)
        return rc;
    // A document for the user: readable as the user's umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fax::platform::SaveMode mode;
    mode.newMode = 0666 & ~mask;
    if (failed || data.empty() || !fax::platform::saveFile(output, data, mode)) {
        std::fprintf(stderr, "faxpdfgen: cannot write %s\n", output.c_str());
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/i" && i + 1 < argc)
            input = argv[++i];
        else if (arg == "/e" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "/jq" && i + 1 < argc)
            ++i;
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: faxpdfgen /i INPUT.tif /e OUTPUT.pdf [/jq Q] [/jr]\n");
        return 1;
    }
    return convert(input, output);
}
