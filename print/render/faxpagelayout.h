#pragma once
// Where a printed page lands on a fax page: turned or not, width class, lines, resolution.

namespace fax::render {

constexpr int kFaxXDpi = 204;
constexpr int kFaxFineDpi = 196;
constexpr int kFaxStandardDpi = 98;
// Pages longer than this many fine lines (about 100 inches) are not drawn.
constexpr int kMaxFineLines = 19600;

struct FaxPageLayout {
    bool turned = false;  // drawn a quarter turn clockwise
    int width = 0;        // pixels per line: 1728, 2048, 2432 or 1216
    int fineLines = 0;    // lines of the drawing canvas (196 lines per inch)
    int lines = 0;        // lines written: fineLines, or half of them at standard resolution
    int yDpi = 0;         // 196 or 98
};

// The layout of a page of w x h pixels at xres x yres dots per inch. Without `rotate` a
// landscape page (w > h) is turned; with it a portrait page (w <= h) is. False when a size or a
// resolution is not positive or the page would be longer than kMaxFineLines.
bool faxPageLayout(double w, double h, double xres, double yres, bool fine, bool rotate,
                   FaxPageLayout& layout);

// The width class of a page W pixels wide at xres dots per inch.
int faxWidthClass(double w, double xres);

// The layout used for a page that cannot be drawn: a blank A4 portrait page.
FaxPageLayout blankPageLayout(bool fine);

}  // namespace fax::render
