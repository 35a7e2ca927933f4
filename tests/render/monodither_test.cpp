#include "print/render/monodither.h"

#include <gtest/gtest.h>

#include <vector>

using fax::render::BITMAPINFO;
using fax::render::dibRowBytes;
using fax::render::rgb21hiq;

namespace {

// A bitmap `width` wide, its rows given top first as one colour each (blue, green, red).
struct Bitmap {
    BITMAPINFO info{};
    std::vector<uint8_t> rows;

    Bitmap(int width, const std::vector<uint32_t>& topFirst) {
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = static_cast<int32_t>(topFirst.size());
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        const size_t stride = dibRowBytes(width, 24);
        rows.assign(stride * topFirst.size(), 0xEE);  // padding bytes that must not matter
        for (size_t r = 0; r < topFirst.size(); ++r) {
            uint8_t* row = rows.data() + stride * (topFirst.size() - 1 - r);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = topFirst[r] & 0xff;
                row[3 * x + 1] = (topFirst[r] >> 8) & 0xff;
                row[3 * x + 2] = (topFirst[r] >> 16) & 0xff;
            }
        }
    }
};

int ones(const uint8_t* row, int width) {
    int n = 0;
    for (int x = 0; x < width; ++x)
        n += (row[x >> 3] >> (7 - (x & 7))) & 1;
    return n;
}

// Rows come back in the bitmap's bottom-up order, light as 1 and dark as 0, each padded with
// zero bits to a multiple of 4 bytes; a mid grey gets about half of its pixels set.
TEST(MonoDitherTest, Rgb21hiqKeepsRowOrderPaddingAndBitSense) {
    const int width = 37;  // 5 bytes of bits, padded to 8
    const Bitmap bmp(width, {0xFFFFFF, 0x000000, 0x808080, 0x808080, 0xFF0000, 0x0000FF});
    const size_t stride = dibRowBytes(width, 1);
    ASSERT_EQ(stride, 8u);
    std::vector<uint8_t> out(stride * 6, 0xAA);
    uint8_t scratch[fax::render::kMonoDitherScratch] = {};
    ASSERT_TRUE(rgb21hiq(&bmp.info, bmp.rows.data(), scratch, out.data()));
    auto row = [&](int topIndex) { return out.data() + stride * (5 - topIndex); };
    EXPECT_EQ(ones(row(0), width), width) << "white is light";
    EXPECT_EQ(ones(row(1), width), 0) << "black is dark";
    const int grey = ones(row(2), width) + ones(row(3), width);
    EXPECT_GE(grey, width - 4);
    EXPECT_LE(grey, width + 4);
    EXPECT_LT(ones(row(4), width), width / 2) << "pure red is darker than mid grey";
    EXPECT_LT(ones(row(5), width), width / 4) << "pure blue is darker still";
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row(r)[4] & 0x07, 0) << "bits past the width";
        for (size_t b = 5; b < stride; ++b)
            EXPECT_EQ(row(r)[b], 0) << "padding byte " << b;
    }
}

TEST(MonoDitherTest, Rgb21hiqRefusesWhatIsNotA24BitBitmap) {
    struct Row {
        const char* name;
        int width, height, bits;
        uint32_t size;
    };
    const Row rows[] = {
        {"eight_bits", 8, 2, 8, 40},        {"thirty_two_bits", 8, 2, 32, 40},
        {"no_width", 0, 2, 24, 40},         {"negative_height", 8, -2, 24, 40},
        {"header_too_small", 8, 2, 24, 12},
    };
    const Bitmap bmp(8, {0, 0});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        BITMAPINFO info = bmp.info;
        info.bmiHeader.biWidth = r.width;
        info.bmiHeader.biHeight = r.height;
        info.bmiHeader.biBitCount = static_cast<uint16_t>(r.bits);
        info.bmiHeader.biSize = r.size;
        std::vector<uint8_t> out(64, 0x5A);
        EXPECT_FALSE(rgb21hiq(&info, bmp.rows.data(), nullptr, out.data()));
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0x5A));
    }
}

}  // namespace
