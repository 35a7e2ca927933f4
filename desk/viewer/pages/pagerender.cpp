/*
 * Places pages on devices and in thumbnails by plain arithmetic without state; printScale and
 * thumbnailBox take sizes such as deviceSize computes.
 */
#include "desk/viewer/pages/pagerender.h"

#include <algorithm>

namespace pagerender {

CSize deviceSize(int width, int height, int imageDpiX, int imageDpiY, int dpiX, int dpiY) {
    if (imageDpiX <= 0 || imageDpiY <= 0)
        return {};
    // 1728 pixels at 204 dpi on a 96 dpi device: 165888 / 204 = 813. The product is formed in long
    // long, so it cannot overflow before the division.
    return {static_cast<int>(static_cast<long long>(width) * dpiX / imageDpiX),
            static_cast<int>(static_cast<long long>(height) * dpiY / imageDpiY)};
}

CPoint hatchOrigin(CPoint deviceOrigin) {
    return {deviceOrigin.x % 8, deviceOrigin.y % 8};
}

bool turnsForPrint(int width, int height, int imageDpiX, int imageDpiY) {
    if (imageDpiX <= 0 || imageDpiY <= 0)
        return false;
    // Both divisions drop fractions: 1750 x 1700 pixels at 200 dpi compare as 8 and 8, so that
    // page does not turn.
    return width / imageDpiX > height / imageDpiY && width > 1728 && height <= 1728;
}

double printScale(int printableWidth, int printableHeight, CSize page) {
    const double sx =
        page.cx > 0 && printableWidth < page.cx ? double(printableWidth) / page.cx : 1.0;
    const double sy =
        page.cy > 0 && printableHeight < page.cy ? double(printableHeight) / page.cy : 1.0;
    return std::min(sx, sy);
}

CRect thumbnailBox(double dw, double dh) {
    if (dw <= 0 || dh <= 0)
        return {};
    // A 240 x 160 page scales by min(1.0, 0.5) to 120 x 80 and gets the box 5, 45, 125, 125.
    const double scale = std::min(160.0 / dh, 120.0 / dw);
    const int tw = static_cast<int>(dw * scale);
    const int th = static_cast<int>(dh * scale);
    const int x = (kThumbWidth - tw) / 2;
    const int y = (kThumbHeight - th) / 2;
    return {x, y, x + tw, y + th};
}

}  // namespace pagerender
