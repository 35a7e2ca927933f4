#pragma once
// The selection rectangle a user moves and resizes with the mouse, and the rubber band drawn
// for a box: eight handles (corners clockwise from the top-left, then the sides' middles, as
// the page set draws them) and the inside. Client coordinates. A drag is followed move by move
// (the view hands the mouse over) instead of in a loop of its own.

#include "desk/viewer/pages/faxpostil.h"
#include "desk/viewer/pages/pagegeometry.h"

class CPageTracker {
public:
    enum Hit {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CPageTracker() = default;
    // The selection as the page set keeps it: rectangle, style, handles and smallest size.
    explicit CPageTracker(const CPostilTracker& selection);

    // The handle or the inside under a point; hitNothing outside, and for an empty rectangle.
    int HitTest(CPoint point) const;
    // A handle's square (its size the smallest width, at least kHandleSize), as it is drawn.
    CRect handleRect(int handle) const;

    // Starts following the mouse from `point` with what it hit (a handle or the inside).
    void beginTrack(CPoint point, int hit);
    // Starts a rubber band: an empty rectangle at `point` whose bottom-right corner follows.
    void beginRubberBand(CPoint point);
    void trackTo(CPoint point);
    // Ends the drag: the normalised rectangle. True when it changed (a rubber band: when it
    // holds at least one pixel each way).
    bool endTrack();
    bool isTracking() const { return m_hit != hitNothing; }

    static constexpr int kHandleSize = CPostilTracker::kHandleSize;

    CRect m_rect;
    unsigned m_nStyle = 0;
    unsigned m_nHandleMask = 255;
    CSize m_sizeMin{kHandleSize, kHandleSize};

private:
    int m_hit = hitNothing;
    bool m_rubberBand = false;
    CPoint m_start;
    CRect m_startRect;
};
