#pragma once
// A rectangle in page pixels: left, top, right, bottom.

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
