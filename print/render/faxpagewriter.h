#pragma once
// Writing drawn pages as the directories of a fax TIFF: one strip of CCITT Group 3 (one-
// dimensional) coded rows per page, least significant bit first, min-is-white.

#include <cstddef>
#include <cstdint>
#include <string>

#include "print/render/faxpagelayout.h"

typedef struct tiff TIFF;

// Sets the fields of a fax page on the current directory: size, Group 3, fill order 2,
// min-is-white, 204 x yres dots per inch, PageNumber (pageIndex, pageCount), Software.
void setFaxPageFields(int pageCount, int pageIndex, int width, int lines, TIFF* tif, int yres);

namespace fax::render {

// A drawn page of layout.width x layout.fineLines pixels, row r at data + r * stride: grey
// bytes (0 ink .. 255 paper), or with `bits` one bit a pixel, most significant first, 1 ink.
struct FaxGreyPage {
    const uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;
    bool bits = false;
};

// Bytes of a one-bit row of a fax page `width` pixels wide.
inline size_t faxRowBytes(int width) {
    return static_cast<size_t>((width + 31) / 32) * 4;
}

// Writes the page as the current directory and ends the directory. Grey pages are reduced to
// one bit with CMonoDither. At standard resolution two lines become one, ink winning. A null page
// writes a blank page. False with libtiff's reason in `error` when the page cannot be written.
bool writeFaxPage(TIFF* tif, const FaxPageLayout& layout, const FaxGreyPage* page, int pageIndex,
                  int pageCount, std::string& error);

}  // namespace fax::render
