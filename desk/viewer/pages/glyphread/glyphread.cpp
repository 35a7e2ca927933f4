/*
 * Turns one TIFF page into 8-bit grey, cuts a box out of it, resamples the box to 300 dpi on a
 * white border and has Tesseract read the digits. Both working entry points go through readDigits
 * and differ in the Settings they pass: fixed defaults, or values parsed from a template file. The
 * first step that fails sets its own status and returns -1. A finished recognition returns 0 even
 * when the result is doubtful, so a caller needs the status as well.
 */
#include "desk/viewer/pages/glyphread/glyphread.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

enum Status { kRead = 0, kNoFile = 1, kNoBox = 2, kDoubtful = 3, kNoEngine = 8 };
constexpr int kOcrDpi = 300;
constexpr int kBorder = 12;
// About 67 million pixels. It bounds both the page raster, at four bytes a pixel, and the enlarged
// box, so sizes a file claims are checked before memory is taken for them.
constexpr std::uint64_t kMaxPixels = 64u * 1024 * 1024;

// One byte a pixel without row padding, so pixel (x, y) is at y * width + x. The resolutions are
// those assumed when the file names none.
struct Grey {
    std::vector<std::uint8_t> pixels;  // rows from the top
    int width = 0;
    int height = 0;
    float xDpi = 204;
    float yDpi = 98;
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

void quiet(const char*, const char*, va_list) {}

bool readPage(const char* path, int page, Grey& out) {
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path, "r"));
    if (!tif || page < 0 || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
        return false;
    std::uint32_t w = 0, h = 0;
    // A missing tag leaves its variable at zero, which the size check below rejects.
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0 || std::uint64_t(w) * h > kMaxPixels)
        return false;
    float xr = 0, yr = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xr) && xr > 0)
        out.xDpi = xr;
    if (TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yr) && yr > 0)
        out.yDpi = yr;
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    // The last argument 0 keeps libtiff going after a decoding error, so a page with damaged rows
    // can still be read.
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        return false;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels.resize(raster.size());
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t c = raster[i];
        // The weights add up to 1000, so white gives exactly 255 and the result fits a byte.
        out.pixels[i] = static_cast<std::uint8_t>(
            (TIFFGetR(c) * 299 + TIFFGetG(c) * 587 + TIFFGetB(c) * 114) / 1000);
    }
    return true;
}

// The box, cut from the page, at kOcrDpi in both directions on a white border.
bool cropForOcr(const Grey& page, int left, int top, int right, int bottom, Grey& out) {
    // A box partly off the page shrinks to the overlap; one wholly outside ends with right <= left
    // or bottom <= top and is refused.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, page.width);
    bottom = std::min(bottom, page.height);
    if (right <= left || bottom <= top)
        return false;
    // At 204 by 98 dpi the factors are about 1.47 and 3.06, which makes the pixels square. A box
    // of 100 by 20 pixels becomes 147 by 61, and 171 by 85 with the border.
    const double sx = kOcrDpi / page.xDpi;
    const double sy = kOcrDpi / page.yDpi;
    // A file claiming a tiny resolution would blow the box up beyond any page: nothing to read.
    if (double(right - left) * sx * double(bottom - top) * sy > double(kMaxPixels))
        return false;
    const int w = std::max(1, static_cast<int>((right - left) * sx));
    const int h = std::max(1, static_cast<int>((bottom - top) * sy));
    out.width = w + 2 * kBorder;
    out.height = h + 2 * kBorder;
    out.pixels.assign(std::size_t(out.width) * out.height, 255);
    // Bilinear: a one-bit page scaled up keeps smooth edges, which the recogniser reads better.
    auto at = [&](int x, int y) {
        x = std::clamp(x, left, right - 1);
        y = std::clamp(y, top, bottom - 1);
        return double(page.pixels[std::size_t(y) * page.width + x]);
    };
    for (int y = 0; y < h; ++y) {
        // Pixel centres are mapped back to the source, hence the halves. With a factor of 3.06 and
        // y = 0, fy is top - 0.34: floor gives top - 1 and wy 0.66, and the clamp in at() turns
        // row top - 1 into top. A plain cast would round towards zero and make the weight negative
        // when top is 0.
        const double fy = top + (y + 0.5) / sy - 0.5;
        const int y0 = static_cast<int>(std::floor(fy));
        const double wy = fy - y0;
        for (int x = 0; x < w; ++x) {
            const double fx = left + (x + 0.5) / sx - 0.5;
            const int x0 = static_cast<int>(std::floor(fx));
            const double wx = fx - x0;
            const double v = (at(x0, y0) * (1 - wx) + at(x0 + 1, y0) * wx) * (1 - wy) +
                             (at(x0, y0 + 1) * (1 - wx) + at(x0 + 1, y0 + 1) * wx) * wy;
            out.pixels[std::size_t(y + kBorder) * out.width + x + kBorder] =
                static_cast<std::uint8_t>(std::lround(v));
        }
    }
    return true;
}

struct Settings {
    int confidence = 60;
    tesseract::PageSegMode mode = tesseract::PSM_SINGLE_LINE;
    std::vector<std::pair<std::string, std::string>> variables;
};

// Starts from a block of text and a confidence of 0, and keeps these when the file does not open.
// The first two words of a line count; a line with fewer, or one starting with #, is skipped.
// "confidence 45 x" gives 45, and a value that is no number gives 0.
Settings templateSettings(const char* templatePath) {
    Settings s;
    s.confidence = 0;
    s.mode = tesseract::PSM_SINGLE_BLOCK;
    std::ifstream in(templatePath ? templatePath : "");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value;
        if (!(words >> name >> value) || name[0] == '#')
            continue;
        if (name == "confidence")
            s.confidence = std::atoi(value.c_str());
        else
            s.variables.emplace_back(name, value);
    }
    return s;
}

// The recogniser's worker threads spin while they wait: on a busy machine they turn half a
// second into many. With dynamic adjustment the OpenMP runtime gives this thread's parallel
// work no more threads than the idle processors.
void fewerThreadsWhenBusy() {
    // RTLD_NOLOAD yields a handle only if the runtime is already in the process; otherwise there
    // is nothing to set. The dlclose below gives back just the reference taken here.
    void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!gomp)
        return;
    using SetDynamic = void (*)(int);
    if (auto set = reinterpret_cast<SetDynamic>(dlsym(gomp, "omp_set_dynamic")))
        set(1);
    dlclose(gomp);
}

void put(const std::string& text, char* out) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int readDigits(const char* path, int left, int top, int right, int bottom, int page,
               const Settings& settings, char* text, int* status) {
    if (!text || !status)
        return -1;
    // Cleared before any step can fail, so a later -1 leaves an empty text.
    text[0] = '\0';
    Grey pageImage;
    if (!path || !readPage(path, page, pageImage)) {
        *status = kNoFile;
        return -1;
    }
    Grey box;
    if (!cropForOcr(pageImage, left, top, right, bottom, box)) {
        *status = kNoBox;
        return -1;
    }
    // Has to run on this thread and before recognition, since the OpenMP setting belongs to the
    // calling thread.
    fewerThreadsWhenBusy();
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        *status = kNoEngine;
        return -1;
    }
    // Spaces let the recogniser part the groups of a number; they are left out of the text.
    api.SetVariable("tessedit_char_whitelist", "0123456789 ");
    api.SetVariable("debug_file", "/dev/null");
    // Applied after the fixed variables, so a template line can replace the digit whitelist.
    for (const auto& [name, value] : settings.variables)
        api.SetVariable(name.c_str(), value.c_str());
    api.SetPageSegMode(settings.mode);
    api.SetImage(box.pixels.data(), box.width, box.height, 1, box.width);
    api.SetSourceResolution(kOcrDpi);
    std::string digits;
    if (api.Recognize(nullptr) == 0) {
        // Word by word: the recogniser gives a word's first symbol the doubt of the space
        // before it, so a symbol is doubtful only when its word is, or it is low itself and
        // not the first of its word.
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        // The iterator points into the engine's results, so its scope has to end before End
        // releases them.
        if (it) {
            bool wordStart = true;
            float word = 0;
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                    wordStart = true;
                    word = it->Confidence(tesseract::RIL_WORD);
                }
                std::unique_ptr<char[]> symbol(it->GetUTF8Text(tesseract::RIL_SYMBOL));
                if (!symbol)
                    continue;
                const float own = it->Confidence(tesseract::RIL_SYMBOL);
                // With a limit of 60, a word at 80 and symbols at 35, the first symbol counts as
                // 80 and is kept, while a later one counts as 35 and becomes a question mark.
                const bool sure = (wordStart ? std::max(own, word) : own) >= settings.confidence;
                digits += sure ? std::string(symbol.get()) : std::string("?");
                wordStart = false;
            } while (it->Next(tesseract::RIL_SYMBOL));
        }
    }
    api.End();
    put(digits, text);
    *status = digits.empty() || digits.find('?') != std::string::npos ? kDoubtful : kRead;
    return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int glyph_read_try(const char* path, int left, int top,
                                                          int right, int bottom, int page,
                                                          char* text, int, int* status) {
    return readDigits(path, left, top, right, bottom, page, Settings{}, text, status);
}

__attribute__((visibility("default"))) int glyph_read_regA(const char* path, int left, int top,
                                                           int right, int bottom, int page,
                                                           const char* templatePath, char* text,
                                                           int, int* status) {
    return readDigits(path, left, top, right, bottom, page, templateSettings(templatePath), text,
                      status);
}

// This and the exports below touch none of their arguments, so text and status keep what the
// caller had in them.
__attribute__((visibility("default"))) int glyph_read_reg(const char*, int, int, int, int, int,
                                                          char*, int, int*) {
    return -1;
}
__attribute__((visibility("default"))) int glyph_read_train(const char*, const char*) {
    return -1;
}
__attribute__((visibility("default"))) int glyph_read_update(const char*) {
    return -1;
}
__attribute__((visibility("default"))) int save_template(const char*) {
    return -1;
}
__attribute__((visibility("default"))) int del_template(const char*) {
    return -1;
}
__attribute__((visibility("default"))) int glyph_read_trainA(const char*, const char*,
                                                             const char*) {
    return -1;
}
}
