/*
 * Computes where and how large the page is drawn, and what the two bars show, from the image size,
 * the view state and the client area. A layout sizes the page, places it and then decides on the
 * bars; since a bar takes room from the page, runPasses repeats this until the bars hold still.
 * Sizes, origins and offsets are kept in the page's own turned axes, and axisOf maps a screen bar
 * onto them. Fits derive the zoom from the drawn size, while custom zooms derive the drawn size
 * from the zoom. An image has to be set and laid out before scrolling means anything.
 */
#include "desk/viewer/preview/previewgeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Drawn sides stay within this, so that origins, offsets and extents add up without overflow.
constexpr std::int64_t kMaxSide = std::int64_t{1} << 28;
// A layout that has not settled by then keeps what it has.
constexpr int kMaxPasses = 8;

// The lower bound of 1 keeps a page drawable even when the client area has shrunk to 0.
int side(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 1, kMaxSide));
}

// a * b / c, truncated, for c >= 1.
int scaled(int a, int b, int c) {
    // The product is taken in 64 bits, because two int sides can exceed 32 bits before the
    // division.
    return side(std::int64_t{a} * b / c);
}

}  // namespace

int PreviewFrame::clientWidth(bool vShown) const {
    return std::max(0, width - (vShown ? vBarWidth : 0));
}

int PreviewFrame::clientHeight(bool hShown) const {
    return std::max(0, height - (hShown ? hBarHeight : 0));
}

PreviewSize CPreviewGeometry::correctedSize(int width, int height, int dpiX, int dpiY) {
    if (width <= 0 || height <= 0)
        return {1, 1};
    // Pixels of the finer resolution are smaller, so that side shrinks to restore the proportions:
    // 1728 x 1000 at 200 x 100 dpi becomes 864 x 1000.
    if (dpiX > 0 && dpiY > 0 && dpiX != dpiY) {
        if (dpiX > dpiY)
            width = static_cast<int>(std::int64_t{width} * dpiY / dpiX);
        else
            height = static_cast<int>(std::int64_t{height} * dpiX / dpiY);
    }
    return {std::max(width, 1), std::max(height, 1)};
}

// Only the source size changes here. The drawn size and imageWidth() keep the previous frame's
// values until the next layout calls readImageSize.
void CPreviewGeometry::setImage(int width, int height, int dpiX, int dpiY) {
    m_source = correctedSize(width, height, dpiX, dpiY);
}

// The bars' shown flags and the drawn size are left alone; fitPage, which should come next,
// replaces them.
void CPreviewGeometry::resetView() {
    m_rotation = 0.0f;
    m_zoomPercent = 100.0;
    m_fitMode = WholePage;
    m_customZoom = false;
    m_scrollX = 0;
    m_scrollY = 0;
}

// With the page turned by 90 degrees its x axis runs down the screen and its y axis runs to the
// left, so the horizontal bar moves scrollY, reversed. Offset is a pointer into the geometry, but
// origin and extent are copies, so the axis has to be fetched after place has run.
CPreviewGeometry::Axis CPreviewGeometry::axisOf(Bar which) {
    // The cast is exact, as the rotation only takes the values 0, 90, 180 and 270.
    const int r = static_cast<int>(m_rotation);
    if (which == Horizontal) {
        switch (r) {
            case 90:
                return {&m_scrollY, m_drawY, m_drawHeight, true};
            case 180:
                return {&m_scrollX, m_drawX, m_drawWidth, true};
            case 270:
                return {&m_scrollY, m_drawY, m_drawHeight, false};
            default:
                return {&m_scrollX, m_drawX, m_drawWidth, false};
        }
    }
    switch (r) {
        case 90:
            return {&m_scrollX, m_drawX, m_drawWidth, false};
        case 180:
            return {&m_scrollY, m_drawY, m_drawHeight, true};
        case 270:
            return {&m_scrollX, m_drawX, m_drawWidth, true};
        default:
            return {&m_scrollY, m_drawY, m_drawHeight, false};
    }
}

bool CPreviewGeometry::exceptionFor(Bar which) const {
    return which == Vertical && m_rotation == 90.0f && m_fitMode == ActualSize;
}

void CPreviewGeometry::readImageSize() {
    m_imageWidth = m_source.width;
    m_imageHeight = m_source.height;
}

// Width and height are the page's own sides, so on a turned page the drawn width is measured
// against the client's height. Fits only look at the client size handed in, which is why they are
// repeated when a bar appears or goes.
void CPreviewGeometry::sizeFitted(int mode, int clientWidth, int clientHeight) {
    const int iw = m_imageWidth;
    const int ih = m_imageHeight;
    int& w = m_drawWidth;
    int& h = m_drawHeight;
    const bool turned = !upright();
    switch (mode) {
        case ActualSize:
            w = iw;
            h = ih;
            break;
        case WholePage:
            // Height is tried first and width corrects it. An 800 x 1000 image in a 300 x 500
            // client gives 400 x 500, which is too wide, and so ends as 300 x 375.
            if (!turned) {
                h = side(clientHeight);
                w = scaled(h, iw, ih);
                if (clientWidth < w) {
                    w = side(clientWidth);
                    h = scaled(w, ih, iw);
                }
            } else {
                // The same with the sides exchanged: 800 x 1000 in a 600 x 500 client starts at
                // 500 x 625, but 625 exceeds the client's width, so it ends as 480 x 600.
                w = side(clientHeight);
                h = scaled(w, ih, iw);
                if (clientWidth < h) {
                    h = side(clientWidth);
                    w = scaled(h, iw, ih);
                }
            }
            break;
        case FitHeight:
            if (!turned) {
                h = side(clientHeight);
                w = scaled(h, iw, ih);
            } else {
                w = side(clientHeight);
                h = scaled(w, ih, iw);
            }
            break;
        default:  // FitWidth
            if (!turned) {
                w = side(clientWidth);
                h = scaled(w, ih, iw);
            } else {
                h = side(clientWidth);
                w = scaled(h, iw, ih);
            }
            break;
    }
}

// The limit is applied while the value is still a double, because converting one too large for the
// integer type is undefined.
void CPreviewGeometry::sizeZoomed() {
    m_drawWidth = side(static_cast<std::int64_t>(
        std::min(m_imageWidth * m_zoomPercent / 100.0, static_cast<double>(kMaxSide))));
    m_drawHeight = side(static_cast<std::int64_t>(
        std::min(m_imageHeight * m_zoomPercent / 100.0, static_cast<double>(kMaxSide))));
}

// Anchored pages start at the client's corner, others are centred; a centred page larger than the
// client gets an origin outside it. Turned axes that run against the screen need negative origins:
// at 90 degrees, a drawn height of 600 in a client 700 wide gives drawY = -600 - 50 = -650, so the
// page covers 50 to 650 across the screen.
void CPreviewGeometry::place(bool anchored, int cw, int ch) {
    const int w = m_drawWidth;
    const int h = m_drawHeight;
    switch (static_cast<int>(m_rotation)) {
        case 90:
            m_drawX = anchored ? 0 : (ch - w) / 2;
            m_drawY = anchored ? -h : -h - (cw - h) / 2;
            break;
        case 180:
            m_drawX = anchored ? -w : -w - (cw - w) / 2;
            m_drawY = anchored ? -h : -h - (ch - h) / 2;
            break;
        case 270:
            m_drawX = anchored ? -w : -w - (ch - w) / 2;
            m_drawY = anchored ? 0 : (cw - h) / 2;
            break;
        default:
            m_drawX = anchored ? 0 : (cw - w) / 2;
            m_drawY = anchored ? 0 : (ch - h) / 2;
            break;
    }
}

// Callers make sure that the extent exceeds the client; the bounds rely on it.
int CPreviewGeometry::limit(Bar which, int client, bool exception) {
    const Axis a = axisOf(which);
    std::int64_t s = *a.offset;
    const std::int64_t o = a.origin;
    const std::int64_t e = a.extent;
    const std::int64_t c = client;
    std::int64_t pos;
    // The exception leaves the origin out, which works because an anchored page at 90 degrees has
    // drawX 0.
    if (exception) {
        s = std::min<std::int64_t>(std::max(s, c - e + 1), 0);
        pos = -s;
    } else if (!a.reversed) {
        // With a client of 400, an extent of 1000 and a centred origin of -300, the offset is held
        // within -301 and 300. Offset 300 gives position 0, offset 0 gives 300 and offset -301
        // gives 601, the end of the bar's range.
        s = std::min(std::max(s, c - e - 1 - o), std::abs(o));
        pos = std::abs(o + s);
    } else {
        // On a reversed axis the offset grows with the position, and position 0 is at the lower
        // bound, -e - o.
        s = std::max(std::min(s, -c - 1 - o), -e - o);
        pos = std::abs(s + e + o);
    }
    *a.offset = static_cast<int>(s);
    return static_cast<int>(pos);
}

bool CPreviewGeometry::treat(Bar which, Rule rule, bool keepShown, const PreviewFrame& frame,
                             bool exception) {
    // Each bar is measured with the other one's current flag, so a change to either can alter the
    // need for both.
    const int client = which == Horizontal ? frame.clientWidth(m_vScrollInfo.shown)
                                           : frame.clientHeight(m_hScrollInfo.shown);
    const Axis a = axisOf(which);
    const bool needed = rule == Rule::AsNeeded && client < a.extent;
    PreviewBar& b = barOf(which);
    const bool wasShown = b.shown;
    // A bar that is not needed also loses its offset, so the page returns to its placed position
    // instead of staying scrolled with no bar to move it.
    if (!needed && !(keepShown && rule == Rule::AsNeeded)) {
        *a.offset = 0;
        b.shown = false;
        return wasShown;
    }
    int pos = 0;
    if (needed) {
        // Fits and zooms pass false for the exception; relayouts pass true and leave the choice to
        // exceptionFor.
        pos = limit(which, client, exception && exceptionFor(which));
    } else {
        *a.offset = 0;  // shown to end a flip, with nothing to scroll
    }
    b.extent = a.extent;
    b.page = client;
    b.pos = pos;
    b.shown = true;
    return !wasShown;
}

// A fit can make a bar flip for ever. Fitting a 400 x 505 image to the width of a 400 x 500 frame
// with a 16 pixel bar gives height 505, which needs the bar; the bar narrows the page to 384 x
// 484, which does not. After two flips the bar is kept, so the fourth pass settles with it shown
// at position 0.
void CPreviewGeometry::runPasses(const PreviewFrame& frame, int mode, Size size, Rule hRule,
                                 Rule vRule, bool exception) {
    const bool anchored = mode == ActualSize;
    int flipsH = 0;
    int flipsV = 0;
    for (m_passes = 1; m_passes <= kMaxPasses; ++m_passes) {
        const int cw = frame.clientWidth(m_vScrollInfo.shown);
        const int ch = frame.clientHeight(m_hScrollInfo.shown);
        // Zoomed sides do not depend on the client, so they are set once before the passes and
        // only placed again here.
        if (size == Size::Fit) {
            readImageSize();
            sizeFitted(mode, cw, ch);
        }
        place(anchored, cw, ch);
        // The bar that moves scrollX first.
        const Bar first = upright() ? Horizontal : Vertical;
        const Bar second = first == Horizontal ? Vertical : Horizontal;
        bool changed = false;
        for (Bar which : {first, second}) {
            const Rule rule = which == Horizontal ? hRule : vRule;
            int& flips = which == Horizontal ? flipsH : flipsV;
            if (treat(which, rule, flips >= 2, frame, exception)) {
                ++flips;
                changed = true;
                // The flipped bar changed the client area, so the other bar must not be judged
                // until the page has been sized and placed anew.
                break;
            }
        }
        if (!changed)
            return;
    }
    // The loop leaves the counter one past the limit when it runs out.
    m_passes = kMaxPasses;
}

// A page drawn 500 high from an image 1000 high counts as 50 percent, so the next zoomIn goes to
// 60. The image size must already have been read, or the division would use an old or zero height.
void CPreviewGeometry::finishFit() {
    m_zoomPercent = m_drawHeight * 100.0 / m_imageHeight;
    m_customZoom = false;
}

// One pass is enough: with both bars hidden first, the page is fitted into the whole frame and
// leaves nothing to scroll.
void CPreviewGeometry::fitPage(const PreviewFrame& frame) {
    m_fitMode = WholePage;
    m_vScrollInfo.shown = false;
    m_hScrollInfo.shown = false;
    readImageSize();
    sizeFitted(WholePage, frame.width, frame.height);
    place(false, frame.width, frame.height);
    m_scrollX = 0;
    m_scrollY = 0;
    m_passes = 1;
    finishFit();
}

void CPreviewGeometry::fitWidth(const PreviewFrame& frame) {
    m_fitMode = FitWidth;
    runPasses(frame, FitWidth, Size::Fit, Rule::Hide, Rule::AsNeeded, false);
    finishFit();
}

void CPreviewGeometry::fitHeight(const PreviewFrame& frame) {
    m_fitMode = FitHeight;
    runPasses(frame, FitHeight, Size::Fit, Rule::AsNeeded, Rule::Hide, false);
    finishFit();
}

void CPreviewGeometry::actualSize(const PreviewFrame& frame) {
    m_fitMode = ActualSize;
    runPasses(frame, ActualSize, Size::Fit, Rule::AsNeeded, Rule::AsNeeded, false);
    finishFit();
}

// The fit mode is kept, and from here on only tells whether the page is anchored or centred. The
// percentage must change before sizeZoomed, whose result the passes then place.
void CPreviewGeometry::zoomIn(const PreviewFrame& frame) {
    m_customZoom = true;
    readImageSize();
    // A step that would reach 500 is dropped: 489 goes to 499, but 490 stays.
    if (m_zoomPercent + 10 < 500)
        m_zoomPercent += 10;
    sizeZoomed();
    runPasses(frame, m_fitMode == ActualSize ? ActualSize : WholePage, Size::Zoom, Rule::AsNeeded,
              Rule::AsNeeded, false);
}

void CPreviewGeometry::zoomOut(const PreviewFrame& frame) {
    m_customZoom = true;
    readImageSize();
    // A step that would reach 10 is dropped: 21 goes to 11, but 20 stays, as does a smaller zoom
    // left by a fit.
    if (m_zoomPercent - 10 > 10)
        m_zoomPercent -= 10;
    sizeZoomed();
    runPasses(frame, m_fitMode == ActualSize ? ActualSize : WholePage, Size::Zoom, Rule::AsNeeded,
              Rule::AsNeeded, false);
}

// The offsets turn against the page so that the shift seen on screen stays the same: (30, -50)
// becomes (50, 30). The relayout then limits them to the new bounds, or clears them.
void CPreviewGeometry::rotateLeft(const PreviewFrame& frame) {
    m_rotation = m_rotation == 0.0f ? 270.0f : m_rotation - 90.0f;
    const int sx = m_scrollX;
    m_scrollX = -m_scrollY;
    m_scrollY = sx;
    relayout(frame);
}

// The opposite turn: (30, -50) becomes (-50, -30).
void CPreviewGeometry::rotateRight(const PreviewFrame& frame) {
    m_rotation = m_rotation == 270.0f ? 0.0f : m_rotation + 90.0f;
    const int sx = m_scrollX;
    m_scrollX = m_scrollY;
    m_scrollY = -sx;
    relayout(frame);
}

void CPreviewGeometry::relayout(const PreviewFrame& frame) {
    // A custom zoom is checked first because the fit mode it started from is still set and would
    // otherwise size the page again.
    if (m_customZoom) {
        readImageSize();
        sizeZoomed();
        runPasses(frame, m_fitMode == ActualSize ? ActualSize : WholePage, Size::Zoom,
                  Rule::AsNeeded, Rule::AsNeeded, true);
        return;
    }
    // This path reads the shown flags but does not change them; fitPage cleared them when the mode
    // was chosen.
    if (m_fitMode == WholePage) {
        const int cw = frame.clientWidth(m_vScrollInfo.shown);
        const int ch = frame.clientHeight(m_hScrollInfo.shown);
        readImageSize();
        sizeFitted(WholePage, cw, ch);
        place(false, cw, ch);
        m_scrollX = 0;
        m_scrollY = 0;
        m_passes = 1;
        return;
    }
    // Both bars may appear here, even for fits that hide one when chosen. The fitted side equals
    // the client's, so its bar is not needed unless the client has shrunk to 0.
    runPasses(frame, m_fitMode, Size::Fit, Rule::AsNeeded, Rule::AsNeeded, true);
}

bool CPreviewGeometry::scroll(Bar which, unsigned code, int thumb, const PreviewFrame& frame) {
    const int client = which == Horizontal ? frame.clientWidth(m_vScrollInfo.shown)
                                           : frame.clientHeight(m_hScrollInfo.shown);
    const Axis a = axisOf(which);
    // Lines and pages up move the page towards the start of the bar, which on a reversed axis
    // means a smaller offset.
    const int dir = a.reversed ? -1 : 1;
    // Steps are added in 64 bits, and the sum is clamped before it is stored as an int.
    std::int64_t s = *a.offset;
    switch (code) {
        case SB_LINEUP:
            s += dir * kLineStep;
            break;
        case SB_LINEDOWN:
            s -= dir * kLineStep;
            break;
        case SB_PAGEUP:
            s += std::int64_t{dir} * client;
            break;
        case SB_PAGEDOWN:
            s -= std::int64_t{dir} * client;
            break;
        case SB_THUMBTRACK:
            // This inverts the position formulas in limit. With origin -300, thumb 120 gives
            // offset 180 and position 120 again; reversed, with origin -700 and extent 1000, it
            // gives offset -180 and also position 120.
            s = a.reversed ? std::abs(std::int64_t{a.origin}) + thumb - a.extent
                           : std::abs(std::int64_t{a.origin}) - thumb;
            break;
        case SB_TOP:
        case SB_BOTTOM:
        case SB_ENDSCROLL:
            return false;
        default:  // SB_THUMBPOSITION and unknown codes only redraw
            return true;
    }
    *a.offset = static_cast<int>(std::clamp<std::int64_t>(s, -4 * kMaxSide, 4 * kMaxSide));
    if (a.extent <= client) {
        // A bar kept to end a flip: nothing to scroll.
        *a.offset = 0;
        barOf(which).pos = 0;
        return true;
    }
    // The limited position is what the bar is given, so steps past either end stop at the edge.
    barOf(which).pos = limit(which, client, exceptionFor(which));
    return true;
}
