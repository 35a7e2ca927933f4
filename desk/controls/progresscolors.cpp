/*
 * Derives the progress bar's shades by working on the red, green and blue bytes of a colour
 * separately. progressShades() builds each lighter or darker shade from the one before, so a
 * channel that cannot take another step stays where it is.
 */
#include "desk/controls/progresscolors.h"

#include <initializer_list>

namespace {

constexpr int kShadeStep = 51;

int channel(COLORREF colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xFF);
}

template <class Fn>
COLORREF perChannel(COLORREF colour, Fn&& fn) {
    COLORREF out = 0;
    for (int shift : {0, 8, 16})
        out |= static_cast<COLORREF>(fn(channel(colour, shift)) & 0xFF) << shift;
    return out;
}

}  // namespace

COLORREF lightenColor(COLORREF colour, int amount) {
    return perChannel(colour, [amount](int c) { return c + amount < 256 ? c + amount : c; });
}

COLORREF darkenColor(COLORREF colour, int amount) {
    return perChannel(colour, [amount](int c) { return c >= amount ? c - amount : c; });
}

ProgressShades progressShades(COLORREF base, COLORREF darkShadow, COLORREF buttonShadow) {
    ProgressShades s{};
    s.base = base & 0xFFFFFF;
    // A base channel of 100 gives 151, 202 and 253 here, then 49 for dark1; dark2 stays at 49, as
    // 49 is less than the step.
    s.light1 = lightenColor(s.base, kShadeStep);
    s.light2 = lightenColor(s.light1, kShadeStep);
    s.light3 = lightenColor(s.light2, kShadeStep);
    s.dark1 = darkenColor(s.base, kShadeStep);
    s.dark2 = darkenColor(s.dark1, kShadeStep);
    s.mid = 0;
    for (int shift : {0, 8, 16}) {
        const int shadow = channel(buttonShadow, shift);
        const int dark = channel(darkShadow, shift);
        const int diff = dark - shadow;
        // Plain division would round towards zero. Shadow 5 and dark 0 give -5, half of it -3, and
        // so 2.
        const int half = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);  // towards minus infinity
        s.mid |= static_cast<COLORREF>((shadow + half) & 0xFF) << shift;
    }
    return s;
}
