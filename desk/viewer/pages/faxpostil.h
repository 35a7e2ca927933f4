#pragma once
// Annotations of a page: lines, freehand strokes, rectangles and stamps, in page-image pixels
// (x to the right, y down from the top). They live in memory only and reach a page as pixels
// when drawn into its image. A page owns its annotations; every kind copies deeply.

#include <memory>
#include <vector>

#include "desk/viewer/pages/pagegeometry.h"

class CxImage;
class IFaxView;

// The selection rectangle over an annotation, in a view's client coordinates, with the handles
// and style the annotation chooses.
class CPostilTracker {
public:
    enum StyleFlags : unsigned {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
    };
    // Handle bits: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 top, 5 right,
    // 6 bottom, 7 left.
    unsigned GetHandleMask() const { return m_nHandleMask; }
    // The side of a handle's square: the smallest size, but never less than this.
    static constexpr int kHandleSize = 8;
    int handleSize() const { return m_sizeMin.cx > kHandleSize ? m_sizeMin.cx : kHandleSize; }

    CRect m_rect;
    unsigned m_nStyle = 0;
    unsigned m_nHandleMask = 255;
    CSize m_sizeMin{8, 8};  // two handles' width: a shape may not shrink below its handles
};

class IFaxPostil {
public:
    enum ENUM_TYPE {
        POSTIL_TEXT = 0,
        POSTIL_STAMP = 1,
        POSTIL_PEN = 2,
        POSTIL_LINE = 3,
        POSTIL_RECT = 4
    };

    virtual ~IFaxPostil() = default;
    virtual int getType() const = 0;
    // Draws the annotation into the page image.
    virtual void drawTo(CxImage* page) const = 0;
    // Applies a rectangle (page pixels) that the tracker produced; the view and page are unused.
    virtual void setRect(const CRect& rect, IFaxView* view, CxImage* page) = 0;
    virtual bool hitTest(int x, int y) const = 0;
    virtual void getRect(CRect* rect) const = 0;
    // All eight handles, dotted and hatched frame with the handles outside.
    virtual void setTrackerStyle(CPostilTracker* tracker) const;
    // True while an in-place editor is open on the annotation.
    virtual bool isEditing() const { return false; }
    // Places the annotation at a page point (paste).
    virtual void moveTo(CxImage* page, int x, int y) = 0;
};

// A deep copy made by the kind's own copy constructor; null for a kind it does not know.
std::unique_ptr<IFaxPostil> copyPostil(const IFaxPostil& postil);

class CFaxLinePostil final : public IFaxPostil {
public:
    CFaxLinePostil(int x1, int y1, int x2, int y2);
    CFaxLinePostil(const CFaxLinePostil&) = default;

    void setPoints(int x1, int y1, int x2, int y2);
    CPoint start() const { return m_start; }
    CPoint end() const { return m_end; }

    int getType() const override { return POSTIL_LINE; }
    void drawTo(CxImage* page) const override;
    // An end point on a corner of the rectangle stays and the other end takes the opposite
    // corner; otherwise the line moves with the rectangle's top-left corner.
    void setRect(const CRect& rect, IFaxView* view, CxImage* page) override;
    // Within the bounds; a horizontal or vertical line also within 3 pixels across.
    bool hitTest(int x, int y) const override;
    void getRect(CRect* rect) const override { *rect = m_bounds; }
    void setTrackerStyle(CPostilTracker* tracker) const override;
    void moveTo(CxImage* page, int x, int y) override;

private:
    void updateBounds();
    CPoint m_start;
    CPoint m_end;
    CRect m_bounds;
};

class CFaxPenPostil final : public IFaxPostil {
public:
    CFaxPenPostil() = default;
    CFaxPenPostil(const CFaxPenPostil&) = default;

    // Appends a point; the bounds span the points from the second one on.
    void addPoint(CPoint point);
    const std::vector<CPoint>& points() const { return m_points; }

    int getType() const override { return POSTIL_PEN; }
    void drawTo(CxImage* page) const override;
    // Moves the stroke with the rectangle's top-left corner; never scales it.
    void setRect(const CRect& rect, IFaxView* view, CxImage* page) override;
    bool hitTest(int x, int y) const override;
    void getRect(CRect* rect) const override { *rect = m_bounds; }
    void moveTo(CxImage* page, int x, int y) override;

private:
    void offset(int dx, int dy);
    std::vector<CPoint> m_points;
    CRect m_bounds;
};

class CFaxRectPostil final : public IFaxPostil {
public:
    enum ENUM_MODE { RECT_HOLLOW = 0, RECT_SOLID = 1, RECT_HIGHLIGHT = 2, RECT_ERASE = 3 };

    CFaxRectPostil(int left, int top, int right, int bottom, int mode);
    CFaxRectPostil(const CFaxRectPostil&) = default;

    void setBounds(int left, int top, int right, int bottom);
    int mode() const { return m_mode; }

    int getType() const override { return POSTIL_RECT; }
    void drawTo(CxImage* page) const override;
    void setRect(const CRect& rect, IFaxView* view, CxImage* page) override;
    bool hitTest(int x, int y) const override;
    void getRect(CRect* rect) const override { *rect = m_rect; }
    void moveTo(CxImage* page, int x, int y) override;

private:
    CRect m_rect;
    int m_mode;
};

class CFaxStampPostil final : public IFaxPostil {
public:
    // A stamp centred on page pixel (x, y), scaled by the two images' resolutions; `stamp` is
    // copied and stays the caller's. The view is unused.
    CFaxStampPostil(int x, int y, IFaxView* view, CxImage* page, const CxImage* stamp);
    CFaxStampPostil(const CFaxStampPostil& other);
    ~CFaxStampPostil() override;

    const CxImage* image() const { return m_image.get(); }

    int getType() const override { return POSTIL_STAMP; }
    void drawTo(CxImage* page) const override;
    // Takes only the rectangle's top-left corner: a stamp is moved, never resized.
    void setRect(const CRect& rect, IFaxView* view, CxImage* page) override;
    bool hitTest(int x, int y) const override;  // edges excluded
    void getRect(CRect* rect) const override { *rect = m_rect; }
    void moveTo(CxImage* page, int x, int y) override;

private:
    void placeAround(const CxImage* page, int x, int y);
    CRect m_rect;
    std::unique_ptr<CxImage> m_image;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
};

// Blends `stamp` into `page` centred on page pixel (cx, cy) (rows from the top), scaled by the
// two resolutions, honouring its transparency and alpha; what falls outside the page is
// dropped. Sets the page's progress counter and stops when its escape flag is set.
void blendStamp(CxImage* page, const CxImage* stamp, int cx, int cy);
