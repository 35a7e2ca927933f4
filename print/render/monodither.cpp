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
    int carry = 0;  // error passed to the right neighbour, in sixteenths
    bool clean = true;
    for (int x = 0; x < width_; ++x) {
        const int want = grey[x] * 16 + err[x] + carry;
        int got = 0;
        if (want >= 128 * 16) {
            bits[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            got = 255 * 16;
        }
        const int e = (want - got) / 16;
        if (e == 0) {
            carry = 0;
            continue;
        }
        clean = false;
        carry = e * 7;
        below[x - 1] += e * 3;
        below[x] += e * 5;
        below[x + 1] += e;
    }
    errors_.swap(next_);
    clean_ = clean;
}

}  // namespace fax::render
