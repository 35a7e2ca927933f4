/*
 * Turns mouse gestures on a page into edits of the page set: selecting, drawing, placing text and
 * stamps, splitting, cropping and reading boxes. A gesture runs press, then moves, then release,
 * and the page set's current tool chooses the branch. Selection drags, crop boxes and digit boxes
 * go through m_tracker, with m_trackingTool telling which one is running; while it tracks, move
 * and release bypass the tool branches. Other gestures collect their points in m_points, whose
 * meaning depends on the tool.
 */
#include "desk/viewer/views/pagetools.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

#include "desk/framework/appprofile.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/faxview.h"
#include "desk/viewer/pages/pagefile.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "resources/stringids.h"

namespace {

constexpr const char* kTextToolSection = "TextTool";
constexpr const char* kDateFontDesc = "-36:0:0:0:400:0:0:0:134:0:0:2:0";
// Sizes used when a text or date box is at most one unit wide or high, as after a click without a
// drag.
constexpr int kTextBoxSide = 100;
constexpr int kDateBoxWidth = 300;
constexpr int kDateBoxHeight = 36;

// The default serves the hollow rectangle; pen and line are handled before dragShape asks for a
// mode.
int rectMode(int tool) {
    switch (tool) {
        case TOOL_HIGHLIGHT:
            return CFaxRectPostil::RECT_HIGHLIGHT;
        case TOOL_SOLID_RECT:
            return CFaxRectPostil::RECT_SOLID;
        case TOOL_ERASER:
            return CFaxRectPostil::RECT_ERASE;
        default:
            return CFaxRectPostil::RECT_HOLLOW;
    }
}

// Decides the three steps of a shape gesture together: press stores its start, move draws it and
// release selects it. A new shape tool must be listed here to get any of them.
bool drawsShape(int tool) {
    return tool == TOOL_PEN || tool == TOOL_LINE || tool == TOOL_HIGHLIGHT ||
           tool == TOOL_HOLLOW_RECT || tool == TOOL_SOLID_RECT || tool == TOOL_ERASER;
}

// Normalizing lets a drag run up or left: from (90, 80) to (40, 30) the result is left 40, top 30,
// right 90, bottom 80.
CRect spanOf(CPoint a, CPoint b) {
    CRect r{a.x, a.y, b.x, b.y};
    r.NormalizeRect();
    return r;
}

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    // The longer of the two formats in use gives 19 characters, well within the buffer. A result
    // that did not fit would leave its contents undefined.
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

CPageTools::CPageTools(CTIFFPageSet* pages, IFaxView* view, IPageToolHost* host)
    : m_pages(pages), m_view(view), m_host(host) {}

void CPageTools::press(unsigned, CPoint point, int button) {
    CxImage* image = m_pages ? m_pages->getCurrentImage() : nullptr;
    if (!image)
        return;
    // Any text edit is ended before the selection or the tool changes below. Points and the keep
    // flag are then reset, so nothing from an earlier gesture reaches this one.
    CFaxTextPostil::endEdit();
    m_points.clear();
    m_keepTool = false;
    const int tool = m_pages->getTool();
    // The select tool keeps its selection for now, because pressSelect must first test whether the
    // press landed on it.
    if (tool != TOOL_SELECT)
        m_pages->clearSelection();
    bool pick = true;
    switch (tool) {
        case TOOL_SELECT:
            pressSelect(point, button);
            break;
        case TOOL_MOVE:
            // For moving, m_points[0] is the scroll position and the later entries are mouse
            // positions in client coordinates.
            m_points = {m_host->scrollPosition(), point};
            break;
        case TOOL_TEXT:
            m_points.push_back(point);
            break;
        case TOOL_STAMP:
            pick = pressStamp(point);
            // A stamp not placed keeps its tool: the release that ends this press, which a
            // question may have come between, does not make it the select tool.
            m_keepTool = m_pages->getTool() == TOOL_STAMP;
            break;
        case TOOL_CROP:
        case TOOL_DIGITS:
            // A fresh tracker drops the rectangle of any earlier drag, and the tool is noted
            // because release reads it from m_trackingTool, not from the page set.
            m_tracker = CPageTracker();
            m_tracker.beginRubberBand(point);
            m_trackingTool = tool;
            break;
        case TOOL_DATE:
        case TOOL_DATE_TIME:
            pressDate(point);
            break;
        default:
            if (drawsShape(tool)) {
                // Shapes are stored in image coordinates, unlike the text and move points, which
                // stay in client coordinates.
                CPoint at = point;
                m_view->clientToImage(image, at);
                m_points.push_back(at);
            }
            break;
    }
    if (pick)
        pickTransparent(point);
}

void CPageTools::pressSelect(CPoint point, int button) {
    // A negative hit means the press missed the current selection, which is then dropped so that
    // selectAt can look for another object at the point.
    if (CPageTracker(m_pages->tracker()).HitTest(point) < 0)
        m_pages->clearSelection();
    if (m_pages->isSelectionEmpty() && m_pages->selectAt(m_view, point.x, point.y))
        m_host->redraw();
    // Built again because selectAt may have changed the selection. An object picked by this press
    // can therefore be dragged at once, without a second click.
    CPageTracker selection(m_pages->tracker());
    const int hit = selection.HitTest(point);
    if (hit < 0) {
        m_pages->clearSelection();
    } else if (button == 1) {
        // The drag changes this copy; the page set receives the new rectangle on release.
        m_tracker = selection;
        m_tracker.beginTrack(point, hit);
        m_trackingTool = TOOL_SELECT;
    }
    m_host->redraw();
}

// A stamp that would cross the page's right or bottom edge may go on as an edge seal: a strip
// on every page. False when the press stopped before the stamp was looked at (no colour pick
// follows then).
bool CPageTools::pressStamp(CPoint point) {
    const int count = m_pages->getPageCount();
    m_points.push_back(point);
    const std::string path = m_pages->getStampPath();
    if (path.empty()) {
        m_pages->setTool(TOOL_SELECT);
        return true;
    }
    std::string extension = CTIFFPageSet::getExtension(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Leaving here keeps the stamp tool active and stops the colour pick, so the user can press
    // again.
    if (extension.empty() || !m_host->askStampPassword(path))
        return false;
    std::vector<std::unique_ptr<CxImage>> loaded;
    std::string error;
    (void)CPageFile::load(path, CTIFFPageSet::formatFromExtension(extension), loaded, error);
    // When nothing loads, the stamp is null and both halves are 0, so the edge test below uses the
    // bare press point.
    const CxImage* stamp = loaded.empty() ? nullptr : loaded.front().get();
    const int halfWidth = stamp ? stamp->GetWidth() / 2 : 0;
    const int halfHeight = stamp ? stamp->GetHeight() / 2 : 0;

    CSize total;
    m_view->getTotalSize(total);
    const CPoint scroll = m_host->scrollPosition();
    // Direction is -1 for a stamp that fits, 1 for the right edge and 0 for the bottom; the right
    // edge wins when both are crossed. Scroll is added because the point is relative to the window
    // and the total is not. With a total width of 1000, a press at 950, no scroll and a stamp 120
    // wide, 950 + 60 is 1010, so the direction is 1.
    int direction = -1;
    if (static_cast<float>(total.cx) < static_cast<float>(point.x + scroll.x + halfWidth))
        direction = 1;
    else if (static_cast<float>(total.cy) < static_cast<float>(point.y + scroll.y + halfHeight))
        direction = 0;

    if (direction < 0) {
        m_pages->createStamp(m_view, stamp, point.x, point.y);
    } else {
        // A refusal returns true with the tool unchanged, so press sets m_keepTool and the stamp
        // can be tried elsewhere.
        if (!m_host->askYesNo(fax::strid::EDGE_SEAL_QUESTION))
            return true;
        std::vector<std::unique_ptr<CxImage>> strips;
        (void)CTIFFPageSet::splitStampImage(path, static_cast<unsigned>(count), direction, strips);
        // Stops at the shorter of pages and strips. Each page is made current first because
        // createStamp is given no page, and the last one reached stays current.
        for (int i = 0; i < m_pages->getPageCount() && i < static_cast<int>(strips.size()); ++i) {
            m_pages->setCurrentPage(nullptr, i);
            m_pages->createStamp(m_view, strips[static_cast<size_t>(i)].get(), point.x, point.y);
        }
    }
    m_host->redraw();
    m_pages->setTool(TOOL_SELECT);
    return true;
}

void CPageTools::pressDate(CPoint point) {
    m_points.push_back(point);
    const std::string desc = CAppProfile::getString(kTextToolSection, "FontDesc", kDateFontDesc);
    CRect box{point.x, point.y, point.x, point.y};
    // The box starts empty, so both defaults apply: a press at (10, 20) gives right 310 and bottom
    // 56. They remain when the font description cannot be parsed.
    if (box.Width() <= 1)
        box.right = box.left + kDateBoxWidth;
    if (box.Height() <= 1)
        box.bottom = box.top + kDateBoxHeight;
    const std::string text =
        localTimeText(m_pages->getTool() == TOOL_DATE ? "%Y-%m-%d" : "%Y-%m-%d %H:%M:%S");
    CFaxTextPostil::FONT_DATA font;
    if (CFaxTextPostil::parseFontDesc(desc, font)) {
        font.faceName = CAppProfile::getString(kTextToolSection, "FontName", "");
        if (font.faceName.empty())
            font.faceName = resString(fax::strid::TEXT_TOOL_FONT).toStdString();
        // The measured text replaces the default size, so the selection frame fits the date in the
        // chosen font.
        const QSize extent =
            QFontMetrics(CFaxTextPostil::makeFont(font)).size(0, QString::fromStdString(text));
        box.right = box.left + extent.width();
        box.bottom = box.top + extent.height();
    }
    m_pages->createText(m_view, box, text);
    m_pages->setSelectedRect(m_view, box);
    // The date is complete on press; with the select tool set, the release that follows adds
    // nothing.
    m_pages->setTool(TOOL_SELECT);
    m_host->redraw();
}

void CPageTools::pickTransparent(CPoint point) {
    // Fetched again, not passed in, because placing an edge seal can have changed the current
    // page.
    CxImage* image = m_pages->getCurrentImage();
    if (!image || !m_pages->getPickTransparent())
        return;
    // The pick lasts for one press: the flag is cleared before the range test, so a press outside
    // the image uses it up too.
    m_pages->setPickTransparent(false);
    CPoint at = point;
    m_view->clientToImage(image, at);
    if (at.x < 0 || at.y < 0 || at.x >= image->GetWidth() || at.y >= image->GetHeight())
        return;
    // The row is converted once and used for both reads, so the index and the colour come from the
    // same pixel.
    const int row = image->flipRow(at.y);
    image->SetTransIndex(image->GetPixelIndex(at.x, row));
    image->SetTransColor(image->GetPixelColor(at.x, row));
    m_pages->refreshCurrentPage();
}

void CPageTools::move(unsigned flags, CPoint point, int) {
    CxImage* image = m_pages ? m_pages->getCurrentImage() : nullptr;
    if (!image)
        return;
    // A running tracker takes the whole move, so the tool's own drag code never sees these points.
    if (m_tracker.isTracking()) {
        m_tracker.trackTo(point);
        m_host->redraw();
        return;
    }
    // Converted for shapes alone; the move and text drags below are passed the client point.
    CPoint at = point;
    m_view->clientToImage(image, at);
    if (flags & MK_LBUTTON) {
        const int tool = m_pages->getTool();
        if (tool == TOOL_MOVE)
            dragMove(point);
        else if (tool == TOOL_TEXT)
            dragBand(point);
        else if (drawsShape(tool))
            dragShape(at);
    }
    m_host->redraw();
}

void CPageTools::dragMove(CPoint point) {
    m_host->setCursor(IPageToolHost::CURSOR_SIZE_ALL);
    if (m_points.size() < 2)
        return;
    // Holds three entries at most: scroll, previous point, current point. Dropping the middle one
    // turns the last current point into the previous one before the new point is added.
    if (m_points.size() == 3)
        m_points.erase(m_points.begin() + 1);
    m_points.push_back(point);
    const CPoint previous = m_points[1], current = m_points[2];
    CSize total;
    m_view->getTotalSize(total);
    const CRect frame = m_host->frameClientRect();
    CPoint scroll = m_points[0];
    // The page follows the mouse, so the scroll goes the opposite way: at scroll 100, a drag from
    // x 50 to 40 gives 110. An axis on which the page fits the frame is held at 0.
    scroll.x = total.cx > frame.right ? scroll.x - (current.x - previous.x) : 0;
    scroll.y = total.cy > frame.bottom ? scroll.y - (current.y - previous.y) : 0;
    // Stored so that the next move continues from this scroll position.
    m_points[0] = scroll;
    m_host->scrollTo(scroll);
}

void CPageTools::dragShape(CPoint at) {
    const int tool = m_pages->getTool();
    if (tool == TOOL_PEN) {
        m_points.push_back(at);
        // The press gave the first point, so the first move creates the stroke and later moves
        // extend it.
        if (m_points.size() == 2)
            m_pages->createPen(m_view, m_points[0], m_points[1]);
        else if (m_points.size() > 2)
            m_pages->addPenPoint(at.x, at.y);
        return;
    }
    // Without a stored start, this move supplies it and drawing begins with the next one.
    if (m_points.empty()) {
        m_points.push_back(at);
        return;
    }
    // The object is created on the first move, not on the press, so a plain click leaves no empty
    // line or rectangle. Later moves update that object.
    if (m_points.size() == 1) {
        m_points.push_back(at);
        if (tool == TOOL_LINE)
            m_pages->createLine(m_view, m_points[0], m_points[1]);
        else
            m_pages->createRect(m_view, m_points[0].x, m_points[0].y, at.x, at.y, rectMode(tool));
        return;
    }
    // The list stays at two points however long the drag is; release takes that size as proof that
    // a shape was drawn.
    m_points[1] = at;
    if (tool == TOOL_LINE)
        m_pages->updateLine(m_points[0].x, m_points[0].y, at.x, at.y);
    else
        m_pages->updateRect(m_points[0].x, m_points[0].y, at.x, at.y);
}

void CPageTools::dragBand(CPoint point) {
    if (m_points.empty())
        return;
    // Drops the previous end point, so the band runs from the press to the latest position.
    if (m_points.size() == 2)
        m_points.pop_back();
    m_host->showBand(spanOf(m_points[0], point));
    m_points.push_back(point);
}

bool CPageTools::release(CPoint point, int) {
    if (m_tracker.isTracking()) {
        // The tool is taken and reset in one step, so the next gesture starts without a leftover
        // tracking tool.
        const int tool = std::exchange(m_trackingTool, -1);
        m_tracker.trackTo(point);
        const bool changed = m_tracker.endTrack();
        if (tool == TOOL_SELECT) {
            // A rectangle that did not change or left the page is discarded, and the page set
            // keeps the selection it had.
            if (changed && staysOnPage(m_tracker.m_rect))
                m_pages->setSelectedRect(m_view, m_tracker.m_rect);
            m_tracker = CPageTracker();
            m_host->redraw();
        } else {
            endRubberBand(tool, changed);
        }
        // True tells the caller that a tracker gesture ended here; the other paths return false.
        return true;
    }
    // Clears the flag and returns before the default branch could replace the stamp tool.
    if (std::exchange(m_keepTool, false))
        return false;
    CxImage* image = m_pages ? m_pages->getCurrentImage() : nullptr;
    if (!image)
        return false;
    switch (const int tool = m_pages->getTool()) {
        // The move tool stays active, so the page can be dragged again.
        case TOOL_MOVE:
            break;
        case TOOL_TEXT: {
            // An empty rectangle takes the band away before the text box is created.
            m_host->showBand({});
            if (m_points.empty())
                break;
            CRect box = spanOf(m_points[0], point);
            // A click at (40, 60) without a drag gives a box from 40 to 140 across and 60 to 160
            // down; a real drag keeps its own size.
            if (box.Width() <= 1)
                box.right = box.left + kTextBoxSide;
            if (box.Height() <= 1)
                box.bottom = box.top + kTextBoxSide;
            m_pages->createText(m_view, box, "");
            m_pages->setSelectedRect(m_view, box);
            m_pages->setTool(TOOL_SELECT);
            m_host->redraw();
            break;
        }
        case TOOL_SPLIT:
        case TOOL_SPLIT_EQUALLY: {
            CPoint at = point;
            m_view->clientToImage(image, at);
            // The tool is dropped before the cut, so one press makes one cut. The switch still
            // tests the copy taken beforehand.
            m_pages->setTool(TOOL_NONE);
            if (tool == TOOL_SPLIT)
                m_pages->splitAtRow(at.x, at.y);
            else
                (void)m_pages->splitAllAtRow(at.x, at.y);  // pages it cannot cut stay whole
            break;
        }
        default:
            m_pages->setTool(TOOL_SELECT);
            // A shape drawn by this gesture is the selection, frame and all, as a click on it
            // would make it.
            if (drawsShape(tool) && m_points.size() >= 2 && m_pages->frameSelected(m_view))
                m_host->redraw();
            break;
    }
    return false;
}

// A moved or resized selection is kept only while its right and bottom edges lie on the page.
bool CPageTools::staysOnPage(const CRect& client) const {
    const CxImage* image = m_pages->getCurrentImage();
    CRect box = client;
    // Conversion works on a copy, so the client rectangle is unchanged for setSelectedRect.
    if (!image || !m_pages->clientRectToImage(m_view, box))
        return false;
    // The limits are strict: on an image 800 wide, a right edge of 799 passes and 800 does not.
    return box.right > 0 && box.bottom > 0 && box.right < image->GetWidth() &&
           box.bottom < image->GetHeight();
}

void CPageTools::endRubberBand(int tool, bool accepted) {
    CxImage* image = m_pages->getCurrentImage();
    // Copied before the tracker is reset, which would lose the rectangle.
    CRect box = m_tracker.m_rect;
    m_tracker = CPageTracker();
    // Reading digits ends its tool even when the box is refused, while the crop tool is not
    // changed here.
    if (tool == TOOL_DIGITS)
        m_pages->setTool(TOOL_NONE);
    if (!accepted || !image) {
        m_host->redraw();
        return;
    }
    m_pages->clientRectToImage(m_view, box);
    // A box dragged up or left has its edges swapped, so they are put in order before cropping or
    // reading.
    box.NormalizeRect();
    if (tool == TOOL_CROP) {
        CxImage cropped;
        // The crop goes into a separate image and replaces the page on success; a failed crop
        // leaves the page as it was.
        if (image->Crop(box.left, box.top, box.right, box.bottom, &cropped)) {
            *image = cropped;
            m_pages->refreshCurrentPage();
        }
    } else {
        std::string text;
        (void)m_pages->recognizeBox(box, text);  // a failed reading shows what it left
        m_pages->clearSelection();
        m_host->showOcrResult(text);
    }
    m_host->redraw();
}

// Ends a tracked drag without applying it. A selection drag needs no undo, since its changes lived
// in m_tracker; a crop or digit box goes through endRubberBand as refused, which redraws the view.
void CPageTools::endDrag() {
    if (!m_tracker.isTracking())
        return;
    const int tool = std::exchange(m_trackingTool, -1);
    m_tracker = CPageTracker();
    if (tool != TOOL_SELECT)
        endRubberBand(tool, false);
}

bool CPageTools::doubleClick(CPoint point) {
    if (!m_pages || m_pages->getTool() != TOOL_SELECT)
        return false;
    const bool hit = m_pages->selectOrEditAt(m_view, point.x, point.y);
    if (hit)
        m_host->redraw();
    return hit;
}

IPageToolHost::Cursor CPageTools::cursorAt(CPoint point) const {
    if (!m_pages)
        return IPageToolHost::CURSOR_DEFAULT;
    // During a drag the moving rectangle is tested, otherwise the stored selection. Its handles
    // and inside come before the tool, so a selected object shows resize and move cursors under
    // any tool.
    const CPageTracker selection =
        m_tracker.isTracking() ? m_tracker : CPageTracker(m_pages->tracker());
    switch (selection.HitTest(point)) {
        case CPageTracker::hitTopLeft:
        case CPageTracker::hitBottomRight:
            return IPageToolHost::CURSOR_SIZE_NWSE;
        case CPageTracker::hitTopRight:
        case CPageTracker::hitBottomLeft:
            return IPageToolHost::CURSOR_SIZE_NESW;
        case CPageTracker::hitTop:
        case CPageTracker::hitBottom:
            return IPageToolHost::CURSOR_SIZE_NS;
        case CPageTracker::hitLeft:
        case CPageTracker::hitRight:
            return IPageToolHost::CURSOR_SIZE_WE;
        case CPageTracker::hitMiddle:
            return IPageToolHost::CURSOR_SIZE_ALL;
        default:
            break;
    }
    switch (m_pages->getTool()) {
        case TOOL_SPLIT:
        case TOOL_SPLIT_EQUALLY:
            return IPageToolHost::CURSOR_SPLIT;
        case TOOL_MOVE:
        case TOOL_PEN:
        case TOOL_HIGHLIGHT:
        case TOOL_LINE:
        case TOOL_HOLLOW_RECT:
        case TOOL_SOLID_RECT:
        case TOOL_SELECT:
        case TOOL_NONE:
        case TOOL_ERASER:
            return IPageToolHost::CURSOR_DEFAULT;
        // The cross is left for tools that place something or mark a box, such as text, stamp,
        // crop, digits and dates.
        default:
            return IPageToolHost::CURSOR_CROSS;
    }
}

// The numbers pick a menu: 2 with nothing selected, 1 for selected text, 0 for any other
// selection. The empty case is tested first.
int CPageTools::contextPopup() const {
    if (m_pages->isSelectionEmpty())
        return 2;
    return m_pages->isSelectedText() ? 1 : 0;
}
