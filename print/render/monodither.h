#pragma once
// Colour to one bit with error diffusion (Floyd-Steinberg). A light pixel gives a 1 bit, a dark
// one a 0 bit; bits are packed most significant first and a row's last byte is padded with 0.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fax::render {

class CMonoDither {
public:
    explicit CMonoDither(int width);

    // `grey` holds width bytes (0 black .. 255 white); `bits` receives (width + 7) / 8 bytes.
    // Rows are fed from top to bottom; one object per page, not shared between threads.
    void row(const uint8_t* grey, uint8_t* bits);

private:
    int width_;
    bool clean_ = true;        // no error is carried into the current row
    std::vector<int> errors_;  // error carried into the current row, one slot of margin each side
    std::vector<int> next_;    // error gathered for the row below
};

// The header of a device-independent bitmap (40 bytes) followed by room for 256 colour entries.
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    uint32_t bmiColors[256];
};

// Bytes of the scratch block rgb21hiq is given.
constexpr size_t kMonoDitherScratch = 58;

// Bytes of a bitmap row of `width` pixels at `bits` per pixel: padded to a multiple of 4.
inline size_t dibRowBytes(int width, int bits) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

// Reduces the 24-bit rows `rgb` (blue, green, red; bottom-up, rows of dibRowBytes(width, 24))
// of the bitmap that `info` describes to one-bit rows in `out` in the same bottom-up order,
// rows of dibRowBytes(width, 1) bytes: a light pixel gives 1, a dark one 0. The page is
// dithered from its top row down. `scratch` (kMonoDitherScratch bytes) is not needed. False,
// with `out` untouched, when the header is not a 24-bit bitmap of positive size.
bool rgb21hiq(const BITMAPINFO* info, const uint8_t* rgb, uint8_t* scratch, uint8_t* out);

}  // namespace fax::render
