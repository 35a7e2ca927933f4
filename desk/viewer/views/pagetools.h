#pragma once
// What the mouse does in a page view for each tool: the press, drag and release that create,
// select, move and resize annotations, place stamps and edge seals, draw text and date boxes,
// split and crop pages, read digits from a box and pan the page; the cursor and the context
// menu the user sees. Decides without widgets: the view hands over its coordinate services and
// the few things only a window can do (IPageToolHost). User-interface thread.

#include <memory>
#include <string>
#include <vector>

#include "desk/viewer/pages/pagegeometry.h"
#include "desk/viewer/views/pagetracker.h"

class CTIFFPageSet;
class IFaxView;

// The page set's tool codes.
inline constexpr int TOOL_MOVE = 0;
inline constexpr int TOOL_STAMP_SELECT = 1;
inline constexpr int TOOL_PEN = 2;
inline constexpr int TOOL_HIGHLIGHT = 3;
inline constexpr int TOOL_LINE = 4;
inline constexpr int TOOL_HOLLOW_RECT = 5;
inline constexpr int TOOL_SOLID_RECT = 6;
inline constexpr int TOOL_TEXT = 7;
inline constexpr int TOOL_SELECT = 8;
inline constexpr int TOOL_STAMP = 9;
inline constexpr int TOOL_TEXT_STAMP = 10;
inline constexpr int TOOL_SIGNATURE = 11;
inline constexpr int TOOL_SPLIT = 12;
inline constexpr int TOOL_SPLIT_EQUALLY = 13;
inline constexpr int TOOL_CROP = 14;
inline constexpr int TOOL_FAX_NUMBER = 15;
inline constexpr int TOOL_DIGITS = 16;
inline constexpr int TOOL_DATE = 17;
inline constexpr int TOOL_DATE_TIME = 18;
inline constexpr int TOOL_NONE = 19;
inline constexpr int TOOL_ERASER = 20;

// The mouse flag of a held left button.
inline constexpr unsigned MK_LBUTTON = 1;

// What the tools need of the window that shows the page.
class IPageToolHost {
public:
    enum Cursor {
        CURSOR_DEFAULT,  // the window's own
        CURSOR_CROSS,
        CURSOR_SPLIT,     // cursor 5198: a horizontal cut
        CURSOR_SIZE_ALL,  // panning
        CURSOR_SIZE_NWSE,
        CURSOR_SIZE_NESW,
        CURSOR_SIZE_NS,
        CURSOR_SIZE_WE,
    };

    virtual CPoint scrollPosition() = 0;
    virtual void scrollTo(CPoint position) = 0;
    // The client rectangle of the frame the view sits in.
    virtual CRect frameClientRect() = 0;
    // A plain redraw of the whole view.
    virtual void redraw() = 0;
    virtual void setCursor(Cursor cursor) = 0;
    // The text box's band (empty: none), drawn over the page until the next band.
    virtual void showBand(const CRect& rect) = 0;
    // Yes or no by string id; true for yes.
    virtual bool askYesNo(unsigned stringId) = 0;
    // The stamp's password when it has one (dialog 102, message 2405 when wrong); false when
    // the stamp may not be placed.
    virtual bool askStampPassword(const std::string& path) = 0;
    // The digits read from a box, in the recognition window (made once, kept by the view).
    virtual void showOcrResult(const std::string& text) = 0;

protected:
    ~IPageToolHost() = default;
};

class CPageTools {
public:
    CPageTools(CTIFFPageSet* pages, IFaxView* view, IPageToolHost* host);
    // The page set of the view's document, which may come after the view.
    void setPages(CTIFFPageSet* pages) { m_pages = pages; }

    // The mouse, in client coordinates; button 1 left, 2 right; flags have MK_LBUTTON while
    // the left button is held. The view calls these only when the tool is not TOOL_NONE.
    void press(unsigned flags, CPoint point, int button);
    void move(unsigned flags, CPoint point, int button);
    // True when the release ended a drag of the selection or a rubber band, which the window
    // then does not see as a release of its own.
    bool release(CPoint point, int button);
    // With the select tool: selects the annotation at the point, opening the in-place editor
    // on a text annotation. True when one was hit.
    bool doubleClick(CPoint point);

    // The cursor over a point (the selection's handles first); CURSOR_DEFAULT lets the window
    // choose.
    IPageToolHost::Cursor cursorAt(CPoint point) const;
    // The context menu's popup: 2 without a selection, 1 for a text annotation, 0 otherwise.
    int contextPopup() const;

    // Ends a drag of the selection or a rubber band whose button is up already (a press the
    // view made itself): the selection stays, a band is not accepted.
    void endDrag();
    // Whether a drag of the selection or a rubber band is under way.
    bool isTracking() const { return m_tracker.isTracking(); }
    // The rubber band or the selection being dragged, for drawing.
    const CPageTracker& tracker() const { return m_tracker; }
    const std::vector<CPoint>& points() const { return m_points; }

private:
    void pressSelect(CPoint point, int button);
    bool pressStamp(CPoint point);
    void pressDate(CPoint point);
    void endRubberBand(int tool, bool accepted);
    bool staysOnPage(const CRect& client) const;
    void pickTransparent(CPoint point);
    void dragMove(CPoint point);
    void dragShape(CPoint image);
    void dragBand(CPoint point);

    CTIFFPageSet* m_pages;
    IFaxView* m_view;
    IPageToolHost* m_host;
    std::vector<CPoint> m_points;  // the gesture's points, cleared at every press
    CPageTracker m_tracker;        // a drag of the selection, or a rubber band
    int m_trackingTool = -1;       // the tool whose rubber band or drag runs
    bool m_keepTool = false;       // the next release leaves the tool as it is
};
