#include "print/render/monodither.h"

#include <algorithm>
#include <cstring>

namespace fax::render {

CMonoDither::CMonoDither(int width)
    : width_(width),
      errors_(static_cast<size_t>(width) + 2, 0),
      next_(static_cast<size_t>(width) + 2, 0) {}

void CMonoDither::row(const uint8_t* grey, uint8_t* bits) {
    std::memset(bits, 0, static_cast<size_t>(width_ + 7) / 8);
    // Pure black and white rows with no error carried in (most of a printed page) leave no
    // error behind: their bits are the pixels themselves.
    if (clean_) {
        bool pure = true;
        for (int x = 0; x < width_; ++x)
            pure &= grey[x] == 0 || grey[x] == 255;
        if (pure) {
            for (int x = 0; x < width_; ++x)
                bits[x >> 3] |= static_cast<uint8_t>((grey[x] & 0x80u) >> (x & 7));
            return;
        }
    }
    std::fill(next_.begin(), next_.end(), 0);
    int* err = errors_.data() + 1;
    int* below = next_.data() + 1;
    int carry = 0;  // error passed to the right neighbour
    bool clean = true;
    // Levels and errors are in sixteenths, so that the error of a level near black or white is
    // not lost to rounding; it is spread whole, the rounding going to the pixel below right.
    for (int x = 0; x < width_; ++x) {
        const int want = grey[x] * 16 + err[x] + carry;
        int got = 0;
        if (want >= 128 * 16) {
            bits[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            got = 255 * 16;
        }
        int e = want - got;
        // Less than a level of error on a black or white pixel is dropped, so that pure areas
        // after a grey one get clean again.
        if (e > -16 && e < 16 && (grey[x] == 0 || grey[x] == 255))
            e = 0;
        if (e == 0) {
            carry = 0;
            continue;
        }
        clean = false;
        carry = e * 7 / 16;
        const int downLeft = e * 3 / 16;
        const int down = e * 5 / 16;
        below[x - 1] += downLeft;
        below[x] += down;
        below[x + 1] += e - carry - downLeft - down;
    }
    errors_.swap(next_);
    clean_ = clean;
}

bool rgb21hiq(const BITMAPINFO* info, const uint8_t* rgb, uint8_t* /*scratch*/, uint8_t* out) {
    if (!info || !rgb || !out)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biWidth <= 0 ||
        h.biHeight <= 0)
        return false;
    const int width = h.biWidth;
    const size_t inRow = dibRowBytes(width, 24), outRow = dibRowBytes(width, 1);
    CMonoDither dither(width);
    std::vector<uint8_t> grey(static_cast<size_t>(width));
    // Bottom-up: the top of the page is the last row.
    for (int y = h.biHeight - 1; y >= 0; --y) {
        const uint8_t* in = rgb + inRow * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x, in += 3)
            grey[x] = static_cast<uint8_t>((in[2] * 77 + in[1] * 150 + in[0] * 29) >> 8);
        uint8_t* bits = out + outRow * static_cast<size_t>(y);
        dither.row(grey.data(), bits);
        std::memset(bits + static_cast<size_t>(width + 7) / 8, 0,
                    outRow - static_cast<size_t>(width + 7) / 8);
    }
    return true;
}

}  // namespace fax::render
