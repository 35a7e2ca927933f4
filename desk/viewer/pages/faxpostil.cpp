/*
 * Implements the line, freehand, rectangle and stamp annotations of a page: drawing them into the
 * page image, moving and resizing them, hit testing, and copying through the base interface.
 * Annotation coordinates count rows from the top, while the image's pixel calls take rows
 * converted by flipRow, so drawing code has to convert each row once. Each shape keeps a bounding
 * rectangle in step with its geometry, and hit tests and moves work from that rectangle. Stamps
 * are scaled by the ratio of page to stamp resolution and blended in pixel by pixel.
 */
#include "desk/viewer/pages/faxpostil.h"

#include <cstdlib>

#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/textpostil.h"

namespace {

constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kWhite = 0xffffffffu;
constexpr int kLineTolerance = 3;

// A line between two points given with rows counted from the top.
void drawTopDownLine(CxImage* page, int x1, int y1, int x2, int y2, QRgb colour) {
    page->DrawLine(x1, page->flipRow(y1), x2, page->flipRow(y2), colour);
}

// The right and bottom edges are drawn on r.right and r.bottom themselves, one column and one row
// beyond what the half-open pixel loops in CFaxRectPostil::drawTo cover.
void drawFrame(CxImage* page, const CRect& r, QRgb colour) {
    drawTopDownLine(page, r.left, r.top, r.right, r.top, colour);
    drawTopDownLine(page, r.left, r.bottom, r.right, r.bottom, colour);
    drawTopDownLine(page, r.left, r.top, r.left, r.bottom, colour);
    drawTopDownLine(page, r.right, r.top, r.right, r.bottom, colour);
}

// All four edges count as inside, so a rectangle of zero width or height can still be hit on its
// own line.
bool inside(const CRect& r, int x, int y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Measured per axis, not as a distance: points 3 apart both ways are near, points 4 apart on one
// axis are not.
bool near(CPoint a, CPoint b) {
    return std::abs(a.x - b.x) <= kLineTolerance && std::abs(a.y - b.y) <= kLineTolerance;
}

}  // namespace

// Default look with the low eight handle bits set; CFaxLinePostil replaces it with its own.
void IFaxPostil::setTrackerStyle(CPostilTracker* tracker) const {
    tracker->m_nHandleMask = 255;
    tracker->m_nStyle =
        CPostilTracker::dottedLine | CPostilTracker::hatchedBorder | CPostilTracker::resizeOutside;
}

// Makes a copy of the concrete class, owned by the caller. getType must agree with the real class,
// since a reference dynamic_cast throws std::bad_cast on a mismatch; an unknown type gives null. A
// new annotation type needs a case here.
std::unique_ptr<IFaxPostil> copyPostil(const IFaxPostil& postil) {
    switch (postil.getType()) {
        case IFaxPostil::POSTIL_STAMP:
            return std::make_unique<CFaxStampPostil>(dynamic_cast<const CFaxStampPostil&>(postil));
        case IFaxPostil::POSTIL_PEN:
            return std::make_unique<CFaxPenPostil>(dynamic_cast<const CFaxPenPostil&>(postil));
        case IFaxPostil::POSTIL_LINE:
            return std::make_unique<CFaxLinePostil>(dynamic_cast<const CFaxLinePostil&>(postil));
        case IFaxPostil::POSTIL_RECT:
            return std::make_unique<CFaxRectPostil>(dynamic_cast<const CFaxRectPostil&>(postil));
        case IFaxPostil::POSTIL_TEXT:
            return std::make_unique<CFaxTextPostil>(postil);
        default:
            return nullptr;
    }
}

// Line

CFaxLinePostil::CFaxLinePostil(int x1, int y1, int x2, int y2) : m_start{x1, y1}, m_end{x2, y2} {
    updateBounds();
}

void CFaxLinePostil::setPoints(int x1, int y1, int x2, int y2) {
    m_start = {x1, y1};
    m_end = {x2, y2};
    updateBounds();
}

// Must run after each change to the end points. The points keep their drawing direction while the
// bounds are sorted: (10,40) to (30,20) gives left 10, top 20, right 30, bottom 40.
void CFaxLinePostil::updateBounds() {
    m_bounds = {m_start.x, m_start.y, m_end.x, m_end.y};
    m_bounds.NormalizeRect();
}

void CFaxLinePostil::drawTo(CxImage* page) const {
    drawTopDownLine(page, m_start.x, m_start.y, m_end.x, m_end.y, kBlack);
}

// Tells a resize from a move by the corners. If an end point lies near a corner of the new
// rectangle, it stays and the other end jumps to the opposite corner: (10,10)-(50,50) with the
// rectangle 10,10,80,60 becomes (10,10)-(80,60). Otherwise the line is shifted: 100,100,140,140
// moves both ends by 90.
void CFaxLinePostil::setRect(const CRect& r, IFaxView*, CxImage*) {
    CRect rect = r;
    rect.NormalizeRect();
    const CPoint tl{rect.left, rect.top}, bl{rect.left, rect.bottom};
    const CPoint tr{rect.right, rect.top}, br{rect.right, rect.bottom};
    const std::pair<CPoint, CPoint> corners[] = {{tl, br}, {bl, tr}, {tr, bl}, {br, tl}};
    // The start is tried first, so when both ends are near a corner it is the end that gets moved.
    for (CPoint* point : {&m_start, &m_end}) {
        CPoint* other = point == &m_start ? &m_end : &m_start;
        for (const auto& [corner, opposite] : corners) {
            if (near(*point, corner)) {
                *other = opposite;
                updateBounds();
                return;
            }
        }
    }
    // In a move only the rectangle's top left corner matters; the line keeps its length and slope.
    const int dx = rect.left - m_bounds.left;
    const int dy = rect.top - m_bounds.top;
    m_start = {m_start.x + dx, m_start.y + dy};
    m_end = {m_end.x + dx, m_end.y + dy};
    updateBounds();
}

// A click anywhere in the bounding box counts, however far from the line itself.
bool CFaxLinePostil::hitTest(int x, int y) const {
    if (inside(m_bounds, x, y))
        return true;
    // A level line has a box only one row high, so nearby rows are accepted too: at row 100, a
    // click on row 103 hits and one on 104 does not. Upright lines get the same treatment below.
    if (m_bounds.Height() == 0)
        return std::abs(y - m_bounds.top) <= kLineTolerance && m_bounds.left <= x &&
               x <= m_bounds.right;
    if (m_bounds.Width() == 0)
        return std::abs(x - m_bounds.left) <= kLineTolerance && m_bounds.top <= y &&
               y <= m_bounds.bottom;
    return false;
}

void CFaxLinePostil::setTrackerStyle(CPostilTracker* tracker) const {
    // Falling means that x and y grow together along the line. Such a line enables handle bits 0
    // and 2 (5), other lines bits 1 and 3 (10); level and upright lines count as not falling.
    const bool falling = (m_start.x < m_end.x && m_start.y < m_end.y) ||
                         (m_end.x < m_start.x && m_end.y < m_start.y);
    tracker->m_nHandleMask = falling ? 5 : 10;
    tracker->m_nStyle = CPostilTracker::resizeOutside;
    // Lets the box shrink to zero width or height, as a level or upright line needs.
    tracker->m_sizeMin = {0, 0};
}

// x and y are the new top left corner of the bounds, not of either end point.
void CFaxLinePostil::moveTo(CxImage*, int x, int y) {
    const int dx = x - m_bounds.left;
    const int dy = y - m_bounds.top;
    setPoints(m_start.x + dx, m_start.y + dy, m_end.x + dx, m_end.y + dy);
}

// Freehand

void CFaxPenPostil::addPoint(CPoint p) {
    m_points.push_back(p);
    // The bounds start with the second point and from then on only grow. (5,5) and (9,2) give
    // 5,2,9,5; adding (1,8) makes that 1,2,9,8.
    if (m_points.size() == 2) {
        m_bounds = {m_points[0].x, m_points[0].y, p.x, p.y};
        m_bounds.NormalizeRect();
    } else if (m_points.size() > 2) {
        m_bounds.left = std::min(m_bounds.left, p.x);
        m_bounds.right = std::max(m_bounds.right, p.x);
        m_bounds.top = std::min(m_bounds.top, p.y);
        m_bounds.bottom = std::max(m_bounds.bottom, p.y);
    }
}

void CFaxPenPostil::drawTo(CxImage* page) const {
    // Joins each point to the one before it, so fewer than two points draw nothing.
    for (size_t i = 1; i < m_points.size(); ++i)
        drawTopDownLine(page, m_points[i - 1].x, m_points[i - 1].y, m_points[i].x, m_points[i].y,
                        kBlack);
}

// Points and bounds shift together, which saves recomputing the bounds from all the points.
void CFaxPenPostil::offset(int dx, int dy) {
    for (CPoint& p : m_points)
        p = {p.x + dx, p.y + dy};
    m_bounds.OffsetRect(dx, dy);
}

// Only the top left corner is used: a stroke can be moved but not scaled.
void CFaxPenPostil::setRect(const CRect& rect, IFaxView*, CxImage*) {
    offset(rect.left - m_bounds.left, rect.top - m_bounds.top);
}

bool CFaxPenPostil::hitTest(int x, int y) const {
    return inside(m_bounds, x, y);
}

void CFaxPenPostil::moveTo(CxImage*, int x, int y) {
    offset(x - m_bounds.left, y - m_bounds.top);
}

// Rectangle

CFaxRectPostil::CFaxRectPostil(int left, int top, int right, int bottom, int mode)
    : m_rect{left, top, right, bottom}, m_mode(mode) {
    // The fill loops and hitTest need left <= right and top <= bottom, whichever way the rectangle
    // was dragged.
    m_rect.NormalizeRect();
}

void CFaxRectPostil::setBounds(int left, int top, int right, int bottom) {
    m_rect = {left, top, right, bottom};
    m_rect.NormalizeRect();
}

void CFaxRectPostil::drawTo(CxImage* page) const {
    const CRect& r = m_rect;
    switch (m_mode) {
        case RECT_HOLLOW:
            drawFrame(page, r, kBlack);
            break;
        case RECT_SOLID:
            // The bottom row is left out: top 20 and bottom 25 fill rows 20 to 24.
            for (int y = r.top; y < r.bottom; ++y)
                drawTopDownLine(page, r.left, y, r.right, y, kBlack);
            break;
        case RECT_HIGHLIGHT:
            for (int y = r.top; y < r.bottom; ++y) {
                const int row = page->flipRow(y);
                for (int x = r.left; x < r.right; ++x) {
                    const QRgb c = page->GetPixelColor(x, row);
                    // Swaps the two: exact black turns white and every other colour, greys
                    // included, turns black. The frame is drawn afterwards so that the swap does
                    // not invert it.
                    const bool black = qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
                    page->SetPixelColor(x, row, black ? kWhite : kBlack);
                }
            }
            drawFrame(page, r, kBlack);
            break;
        case RECT_ERASE:
            for (int y = r.top; y < r.bottom; ++y) {
                const int row = page->flipRow(y);
                for (int x = r.left; x < r.right; ++x)
                    page->SetPixelColor(x, row, kWhite);
            }
            // The white frame also clears the right column and bottom row that the loops leave
            // out.
            drawFrame(page, r, kWhite);
            break;
        default:
            break;
    }
}

// Stored as passed, without sorting the edges, so the caller has to hand in a normalized
// rectangle.
void CFaxRectPostil::setRect(const CRect& rect, IFaxView*, CxImage*) {
    m_rect = rect;
}

bool CFaxRectPostil::hitTest(int x, int y) const {
    return inside(m_rect, x, y);
}

void CFaxRectPostil::moveTo(CxImage*, int x, int y) {
    m_rect.OffsetRect(x - m_rect.left, y - m_rect.top);
}

// Stamp

CFaxStampPostil::CFaxStampPostil(int x, int y, IFaxView*, CxImage* page, const CxImage* stamp)
    : m_image(std::make_unique<CxImage>(*stamp)) {
    // Needs m_image, a private copy of the stamp already made by the initializer, for its size and
    // resolution.
    placeAround(page, x, y);
}

CFaxStampPostil::CFaxStampPostil(const CFaxStampPostil& other)
    : IFaxPostil(other),
      m_rect(other.m_rect),
      m_image(std::make_unique<CxImage>(*other.m_image)),
      m_xScale(other.m_xScale),
      m_yScale(other.m_yScale) {}

CFaxStampPostil::~CFaxStampPostil() = default;

// Centres the stamp on (x, y) at its physical size, with separate scales because a page's two
// resolutions may differ. A 60 x 60 stamp at 100 DPI on a page of 200 x 100 DPI covers 120 x 60
// pixels; around (300,200) that is 240,170,360,230. The image must be set and its resolution must
// not be zero.
void CFaxStampPostil::placeAround(const CxImage* page, int x, int y) {
    m_xScale = static_cast<float>(page->GetXDPI()) / static_cast<float>(m_image->GetXDPI());
    m_yScale = static_cast<float>(page->GetYDPI()) / static_cast<float>(m_image->GetYDPI());
    // Single precision like the scales: in double, 96 * (200 / 96.0f) falls just short of 200.
    const float w = static_cast<float>(m_image->GetWidth()) * m_xScale;
    const float h = static_cast<float>(m_image->GetHeight()) * m_yScale;
    m_rect.left = static_cast<int>(x - w / 2.0);
    m_rect.top = static_cast<int>(y - h / 2.0);
    m_rect.right = static_cast<int>(static_cast<float>(m_rect.left) + w);
    m_rect.bottom = static_cast<int>(static_cast<float>(m_rect.top) + h);
}

// Only the centre of the rectangle is passed on; blendStamp works out the size again from the
// resolutions.
void CFaxStampPostil::drawTo(CxImage* page) const {
    blendStamp(page, m_image.get(), m_rect.left + m_rect.Width() / 2,
               m_rect.top + m_rect.Height() / 2);
}

// Takes the new top left corner and ignores the requested size, which stays that of the scaled
// image.
void CFaxStampPostil::setRect(const CRect& rect, IFaxView*, CxImage*) {
    m_rect.left = rect.left;
    m_rect.top = rect.top;
    m_rect.right = static_cast<int>(static_cast<float>(rect.left) +
                                    static_cast<float>(m_image->GetWidth()) * m_xScale);
    m_rect.bottom = static_cast<int>(static_cast<float>(rect.top) +
                                     static_cast<float>(m_image->GetHeight()) * m_yScale);
}

// The edges themselves do not count here, unlike in the other shapes' tests.
bool CFaxStampPostil::hitTest(int x, int y) const {
    return m_rect.left < x && x < m_rect.right && m_rect.top < y && y < m_rect.bottom;
}

// Here x and y are the new centre, not the top left corner, and the scales are taken afresh from
// the given page.
void CFaxStampPostil::moveTo(CxImage* page, int x, int y) {
    placeAround(page, x, y);
}

void blendStamp(CxImage* page, const CxImage* stamp, int cx, int cy) {
    // Positive resolutions are needed for the divisions below and keep the unsigned casts from
    // wrapping.
    if (!page || !stamp || !page->IsValid() || !stamp->IsValid() || stamp->GetXDPI() <= 0 ||
        stamp->GetYDPI() <= 0 || page->GetXDPI() <= 0 || page->GetYDPI() <= 0)
        return;
    const unsigned pageX = static_cast<unsigned>(page->GetXDPI());
    const unsigned pageY = static_cast<unsigned>(page->GetYDPI());
    const unsigned stampX = static_cast<unsigned>(stamp->GetXDPI());
    const unsigned stampY = static_cast<unsigned>(stamp->GetYDPI());
    // Multiplying before dividing keeps the fraction: 96 * 200 / 96 is 200, while 200 / 96 first
    // would give 2 and a width of 192.
    const unsigned w = static_cast<unsigned>(stamp->GetWidth()) * pageX / stampX;
    const unsigned h = static_cast<unsigned>(stamp->GetHeight()) * pageY / stampY;
    const bool stampAlpha = stamp->AlphaIsValid();
    // The page needs an alpha plane of its own before the loop can store alpha in it.
    if (stampAlpha && !page->AlphaIsValid())
        page->AlphaCreate();
    const int left = cx - static_cast<int>(w / 2);
    for (unsigned i = 0; i < h; ++i) {
        // Picks the source row without smoothing. With a stamp of 100 DPI on a page of 200, rows 0
        // and 1 both read source row 0, and row 2 reads row 1.
        const int sy = static_cast<int>(stampY * i / pageY);
        page->SetProgress(static_cast<int>(i * 100 / h));
        // A cancelled blend keeps the rows already drawn.
        if (page->GetEscape())
            break;
        // Works from the bottom up, since the image's row 0 is its lowest: with cy 50 and h 20, i
        // = 0 lands on page row 59 and i = 19 on row 40. Rows and columns off the page are
        // skipped, so a stamp may hang over the edge.
        const int topDown = cy + static_cast<int>(h / 2) - 1 - static_cast<int>(i);
        if (topDown < 0 || topDown >= page->GetHeight())
            continue;
        const int row = page->flipRow(topDown);
        for (unsigned j = 0; j < w; ++j) {
            const int x = left + static_cast<int>(j);
            if (x < 0 || x >= page->GetWidth())
                continue;
            const int sx = static_cast<int>(stampX * j / pageX);
            // Coverage runs from 0 to 255. A transparent pixel gives 0; otherwise the pixel's
            // alpha is scaled by the image-wide maximum, so alpha 200 with a maximum of 127 gives
            // 200 * 128 / 256 = 100.
            int a = 255;
            if (stamp->IsTransparent(sx, sy))
                a = 0;
            else if (stampAlpha)
                a = stamp->AlphaGet(sx, sy) * (stamp->AlphaGetMax() + 1) / 256;
            if (a == 0)
                continue;
            const QRgb s = stamp->GetPixelColor(sx, sy);
            const QRgb p = page->GetPixelColor(x, row);
            QRgb result = s;
            // Full coverage skips the mix, because dividing by 256 would turn a white 255 into
            // 254. With a = 128, black over white gives 255 * 127 / 256 = 126.
            if (a != 255) {
                result = qRgb((qRed(p) * (255 - a) + qRed(s) * a) / 256,
                              (qGreen(p) * (255 - a) + qGreen(s) * a) / 256,
                              (qBlue(p) * (255 - a) + qBlue(s) * a) / 256);
            }
            if (stampAlpha) {
                // The page's own alpha scales the coverage: 255 on the page with a = 100 stores
                // 100, and a fully transparent page pixel stores 0.
                const int resultAlpha = (qAlpha(p) + 1) * a / 256;
                page->SetPixelColor(
                    x, row, qRgba(qRed(result), qGreen(result), qBlue(result), resultAlpha), true);
            } else {
                page->SetPixelColor(x, row, result);
            }
        }
    }
}
