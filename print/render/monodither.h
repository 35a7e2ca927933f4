#pragma once
// Grey to one bit with error diffusion (Floyd-Steinberg). A light pixel gives a 1 bit, a dark
// one a 0 bit; bits are packed most significant first and a row's last byte is padded with 0.
// One object per page, fed its rows from top to bottom; not shared between threads.

#include <cstdint>
#include <vector>

namespace fax::render {

class CMonoDither {
public:
    explicit CMonoDither(int width);

    // `grey` holds width bytes (0 black .. 255 white); `bits` receives (width + 7) / 8 bytes.
    void row(const uint8_t* grey, uint8_t* bits);

private:
    int width_;
    bool clean_ = true;        // no error is carried into the current row
    std::vector<int> errors_;  // error carried into the current row, one slot of margin each side
    std::vector<int> next_;    // error gathered for the row below
};

}  // namespace fax::render
