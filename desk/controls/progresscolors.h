#pragma once
// The shades of the owner-drawn progress bar, from its base colour (0x00BBGGRR).

#include <cstdint>

using COLORREF = std::uint32_t;

// Per channel: add the amount when the sum stays below 256, else keep the channel.
COLORREF lightenColor(COLORREF colour, int amount);
// Per channel: subtract the amount when the channel is at least the amount, else keep it.
COLORREF darkenColor(COLORREF colour, int amount);

struct ProgressShades {
    COLORREF base, light1, light2, light3, dark1, dark2;
    // Half way from the button shadow to the dark shadow, per channel (rounding down, modulo 256).
    COLORREF mid;
};

ProgressShades progressShades(COLORREF base, COLORREF darkShadow, COLORREF buttonShadow);
