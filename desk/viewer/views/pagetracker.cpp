/*
 * Turns mouse positions into a moved or resized selection or a rubber band. A drag opens with
 * beginTrack or beginRubberBand, is fed by trackTo and closes with endTrack; in between m_hit
 * names the dragged part, and it is what isTracking tests. trackTo works from the start point and
 * start rectangle, so skipped moves do no harm. While a drag runs the rectangle may be inverted;
 * endTrack normalises it.
 */
#include "desk/viewer/views/pagetracker.h"

#include <algorithm>
#include <cstdlib>

CPageTracker::CPageTracker(const CPostilTracker& selection)
    : m_rect(selection.m_rect),
      m_nStyle(selection.m_nStyle),
      m_nHandleMask(selection.GetHandleMask()),
      m_sizeMin(selection.m_sizeMin) {}

CRect CPageTracker::handleRect(int handle) const {
    const CRect& r = m_rect;
    const int size = std::max(m_sizeMin.cx, kHandleSize);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The order must match the Hit values, because the handle number indexes this array and also
    // picks the bit in m_nHandleMask.
    const CPoint points[8] = {{r.left, r.top},    {r.right, r.top}, {r.right, r.bottom},
                              {r.left, r.bottom}, {cx, r.top},      {r.right, cy},
                              {cx, r.bottom},     {r.left, cy}};
    CPoint c = points[handle];
    // Outside handles touch the edge from without: with size 8 and left 100 the centre moves to 96
    // and the square covers 92 to 100.
    if (m_nStyle & CPostilTracker::resizeOutside) {
        c.x += c.x == r.left ? -size / 2 : c.x == r.right ? size / 2 : 0;
        c.y += c.y == r.top ? -size / 2 : c.y == r.bottom ? size / 2 : 0;
    }
    return {c.x - size / 2, c.y - size / 2, c.x - size / 2 + size, c.y - size / 2 + size};
}

int CPageTracker::HitTest(CPoint point) const {
    if (m_rect.Width() == 0 && m_rect.Height() == 0)
        return hitNothing;
    // Handles are tested before the inside, so one that overlaps the rectangle still resizes
    // instead of moving.
    for (int handle = 0; handle < 8; ++handle) {
        if (!(m_nHandleMask & (1u << handle)))
            continue;
        const CRect h = handleRect(handle);
        if (point.x >= h.left && point.x < h.right && point.y >= h.top && point.y < h.bottom)
            return handle;
    }
    CRect inside = m_rect;
    inside.NormalizeRect();
    if (point.x >= inside.left && point.x < inside.right && point.y >= inside.top &&
        point.y < inside.bottom)
        return hitMiddle;
    return hitNothing;
}

void CPageTracker::beginTrack(CPoint point, int hit) {
    m_hit = hit;
    m_rubberBand = false;
    m_start = point;
    m_startRect = m_rect;
}

void CPageTracker::beginRubberBand(CPoint point) {
    // The rectangle is set first because beginTrack copies it as the start; the flag is set last
    // because beginTrack clears it.
    m_rect = {point.x, point.y, point.x, point.y};
    beginTrack(point, hitBottomRight);
    m_rubberBand = true;
}

void CPageTracker::trackTo(CPoint point) {
    if (!isTracking())
        return;
    const int dx = point.x - m_start.x, dy = point.y - m_start.y;
    CRect r = m_startRect;
    if (m_hit == hitMiddle) {
        r.OffsetRect(dx, dy);
        m_rect = r;
        return;
    }
    const bool left = m_hit == hitTopLeft || m_hit == hitBottomLeft || m_hit == hitLeft;
    const bool right = m_hit == hitTopRight || m_hit == hitBottomRight || m_hit == hitRight;
    const bool top = m_hit == hitTopLeft || m_hit == hitTopRight || m_hit == hitTop;
    const bool bottom = m_hit == hitBottomLeft || m_hit == hitBottomRight || m_hit == hitBottom;
    if (left)
        r.left += dx;
    if (right)
        r.right += dx;
    if (top)
        r.top += dy;
    if (bottom)
        r.bottom += dy;
    // A shape keeps its smallest size: the edge being moved stops short of the other one.
    if (!m_rubberBand) {
        // With right 100 and minimum 10, a left edge dragged to 95 stops at 90; dragged past to
        // 103 it goes to 110, so the shape may flip but not shrink further.
        if ((left || right) && std::abs(r.Width()) < m_sizeMin.cx) {
            const int sign = r.Width() < 0 ? -1 : 1;
            if (left)
                r.left = r.right - sign * m_sizeMin.cx;
            else
                r.right = r.left + sign * m_sizeMin.cx;
        }
        if ((top || bottom) && std::abs(r.Height()) < m_sizeMin.cy) {
            const int sign = r.Height() < 0 ? -1 : 1;
            if (top)
                r.top = r.bottom - sign * m_sizeMin.cy;
            else
                r.bottom = r.top + sign * m_sizeMin.cy;
        }
    }
    m_rect = r;
}

bool CPageTracker::endTrack() {
    if (!isTracking())
        return false;
    m_hit = hitNothing;
    m_rect.NormalizeRect();
    if (m_rubberBand)
        return m_rect.Width() > 0 && m_rect.Height() > 0;
    // The start is normalised too, so an inverted selection that was not moved does not count as
    // changed.
    CRect before = m_startRect;
    before.NormalizeRect();
    return !(m_rect == before);
}
