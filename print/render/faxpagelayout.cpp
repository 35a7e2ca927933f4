/*
 * Works out the size of a fax page from a source page: it decides the turn, picks a line width,
 * then scales the height by the factor that fits the width.
 */
#include "print/render/faxpagelayout.h"

#include <cmath>

namespace fax::render {

int faxWidthClass(double w, double xres) {
    const double m = std::trunc(w / xres * 200);
    if (m >= 1634 && m <= 1674)
        return 1728;
    if (m >= 2319 && m <= 2359)
        return 2432;
    if (m >= 2004 && m <= 2044)
        return 2048;
    if (m >= 1410 && m <= 1450)
        return 1216;
    return 1728;
}

bool faxPageLayout(double w, double h, double xres, double yres, bool fine, bool rotate,
                   FaxPageLayout& layout) {
    if (!(w > 0 && h > 0 && xres > 0 && yres > 0) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    FaxPageLayout out;
    out.turned = rotate ? w <= h : w > h;
    // A turned page is measured along its height; both resolutions are those of the source.
    const double pageW = out.turned ? h : w;
    const double pageH = out.turned ? w : h;
    out.width = faxWidthClass(pageW, xres);
    const double w204 = pageW * kFaxXDpi / xres;
    const double h196 = pageH * kFaxFineDpi / yres;
    // The factor 0.976 shortens the scaled height a little. An A4 page of 1654 x 2338 at 200 dpi
    // gives 1728 / 1687.08 x 2291.24 x 0.976, so 2290 lines.
    const double lines = std::trunc(out.width / w204 * h196 * 0.976);
    // At least 2, so that halving leaves a line; written negated, the test also refuses NaN.
    if (!(lines >= 2 && lines <= kMaxFineLines))
        return false;
    out.fineLines = static_cast<int>(lines);
    out.lines = fine ? out.fineLines : out.fineLines / 2;
    out.yDpi = fine ? kFaxFineDpi : kFaxStandardDpi;
    layout = out;
    return true;
}

FaxPageLayout blankPageLayout(bool fine) {
    FaxPageLayout layout;
    faxPageLayout(8.27 * 200, 11.69 * 200, 200, 200, fine, false, layout);
    return layout;
}

}  // namespace fax::render
