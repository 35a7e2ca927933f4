/*
 * Connects a page document to a scrolling Qt viewport. The inner scroll area passes viewport
 * events to viewportEvent, which paints or hands the mouse to m_tools; the tools call back through
 * the host methods for scrolling, cursors, bands and questions. Client points become page pixels
 * through the scroll position, the zoom and the two resolutions, and the layout uses the same
 * arithmetic so that drawing and hit testing agree. OnInitialUpdate has to supply the screen
 * resolution before the first layout. The page set belongs to the document and may arrive late, so
 * it is looked up on use and given to the tools before they act.
 */
#include "desk/viewer/views/pageview.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/ocrclipdlg.h"
#include "desk/viewer/pages/stamppassword.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"

namespace {

constexpr QRgb kEmptyViewGrey = qRgb(150, 150, 150);
constexpr int kLineDivisor = 10;  // a line step is a tenth of the visible part

CPoint cPoint(const QPoint& p) {
    return {p.x(), p.y()};
}

// Other buttons give 0; the tools learn of the right button from the separate button argument.
unsigned mouseFlags(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton) ? MK_LBUTTON : 0u;
}

}  // namespace

// The scroll area whose viewport is the view's client area; it hands its events to the view.
class CTIFFPageView::ScrollArea final : public QAbstractScrollArea {
public:
    explicit ScrollArea(CTIFFPageView* view) : QAbstractScrollArea(view), m_view(view) {
        // Mouse tracking delivers moves without a held button, which the cursor over handles
        // depends on. WA_OpaquePaintEvent stops Qt from erasing the background, so paintPage fills
        // an empty view itself.
        viewport()->setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport()->setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    bool viewportEvent(QEvent* event) override {
        // True ends the event here; false lets the scroll area handle it as well.
        if (!m_view->m_dying && m_view->viewportEvent(event))
            return true;
        return QAbstractScrollArea::viewportEvent(event);
    }
    void scrollContentsBy(int dx, int dy) override {
        // Qt passes the shift of the content, opposite in sign to the scroll bar's change: a bar
        // going from 0 to 30 gives dy -30 and so 30 for OnScrollBy. While updateScrollBars runs,
        // the selection is left alone and just the repaint happens.
        if (!m_view->m_scrolling && !m_view->m_dying)
            m_view->OnScrollBy({-dx, -dy}, true);
        viewport()->update();
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        if (!m_view->m_dying)
            m_view->updateScrollBars();
    }

private:
    CTIFFPageView* m_view;
};

// The client area as the window the in-place text editor opens on.
class CTIFFPageView::ViewportWnd final : public CWnd {
public:
    explicit ViewportWnd(CTIFFPageView* view) : m_view(view) {}
    // Looked up at call time, since this object is built before the scroll area exists.
    QWidget* widget() override { return m_view->viewport(); }

private:
    CTIFFPageView* m_view;
};

CTIFFPageView::CTIFFPageView(QWidget* parent)
    : CView(parent),
      m_viewportWnd(std::make_unique<ViewportWnd>(this)),
      m_tools(nullptr, this, this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_area = new ScrollArea(this);
    layout->addWidget(m_area);
    // Keyboard focus goes to the viewport, so the Delete key reaches viewportEvent.
    setFocusProxy(m_area->viewport());
    m_services.showMessage = [this](unsigned id) {
        CMessageBoxX box(resString(id).toStdString(), nullptr, MB_OK, m_viewportWnd.get(), 0);
        box.DoModal();
    };
    registerCommands();
}

CTIFFPageView::~CTIFFPageView() {
    // The text editor and the recognition window both work on the viewport, so they are closed
    // before the scroll area is deleted.
    CFaxTextPostil::endEdit();
    m_pOcrDlg.reset();
    // The scroll area goes while the view is whole; its last events no longer reach the view.
    m_dying = true;
    delete m_area;
    m_area = nullptr;
}

CTIFFDocument* CTIFFPageView::GetDocument() const {
    // Null when the view is attached to another kind of document; getPageSet passes that null on
    // to its callers.
    return dynamic_cast<CTIFFDocument*>(CView::GetDocument());
}

CTIFFPageSet* CTIFFPageView::getPageSet() const {
    CTIFFDocument* document = GetDocument();
    return document ? document->getPageSet() : nullptr;
}

QWidget* CTIFFPageView::viewport() const {
    return m_area->viewport();
}

CWnd* CTIFFPageView::getWnd() {
    return m_viewportWnd.get();
}

void CTIFFPageView::getClientRect(CRect& rect) {
    rect = {0, 0, viewport()->width(), viewport()->height()};
}

CPoint CTIFFPageView::GetScrollPosition() const {
    return {m_area->horizontalScrollBar()->value(), m_area->verticalScrollBar()->value()};
}

void CTIFFPageView::ScrollToPosition(CPoint position) {
    m_area->horizontalScrollBar()->setValue(position.x);
    m_area->verticalScrollBar()->setValue(position.y);
}

// ---- coordinates

void CTIFFPageView::clientToImage(CxImage* image, CPoint& point) {
    CTIFFPageSet* pages = getPageSet();
    // The resolutions are 0 until OnInitialUpdate or a first painting; the point then stays
    // unchanged instead of being divided by zero.
    if (!image || !pages || m_nDpiX == 0 || m_nDpiY == 0)
        return;
    const CPoint scroll = GetScrollPosition();
    const float zoom = pages->getZoom();
    // The scroll offset counts zoomed pixels, so it is added before the zoom is divided out.
    // Client x 100, scroll 50, zoom 0.5, a 200 dpi image and a 96 dpi screen give 150, then 300,
    // then 300 * 200 / 96 = 625.
    float fx = static_cast<float>(point.x + scroll.x);
    float fy = static_cast<float>(point.y + scroll.y);
    fx = fx / zoom;
    fy = fy / zoom;
    point.x = static_cast<int>(std::trunc(fx)) * image->GetXDPI() / m_nDpiX;
    point.y = static_cast<int>(std::trunc(fy)) * image->GetYDPI() / m_nDpiY;
}

void CTIFFPageView::imageToClient(CxImage* image, CPoint& point) {
    CTIFFPageSet* pages = getPageSet();
    if (!image || !pages || image->GetXDPI() == 0 || image->GetYDPI() == 0)
        return;
    // The reverse of clientToImage: image x 625 gives 96 * 625 / 200 = 300, times 0.5 is 150, less
    // scroll 50 is 100. Both ways truncate, so a round trip can lose pixels: image x 1 at these
    // values becomes screen pixel 0.
    const CPoint scroll = GetScrollPosition();
    const float zoom = pages->getZoom();
    // Screen pixels at zoom 1 in whole numbers first, as the layout counts them.
    const int screenX = m_nDpiX * point.x / image->GetXDPI();
    const int screenY = m_nDpiY * point.y / image->GetYDPI();
    float fx = static_cast<float>(screenX);
    float fy = static_cast<float>(screenY);
    fx = fx * zoom;
    fy = fy * zoom;
    point.x = static_cast<int>(std::trunc(fx - static_cast<float>(scroll.x)));
    point.y = static_cast<int>(std::trunc(fy - static_cast<float>(scroll.y)));
}

void CTIFFPageView::clientToLogical(CPoint& point) {
    // Logical points still contain the zoom; it is the coordinate system paintPage sets up for
    // drawPage.
    const CPoint scroll = GetScrollPosition();
    point.x += scroll.x;
    point.y += scroll.y;
}

// ---- layout, updates, scrolling

void CTIFFPageView::UpdatePageLayout() {
    CTIFFPageSet* pages = getPageSet();
    if (!pages)
        return;
    if (pages->getPageCount() == 0) {
        viewport()->update();
        return;
    }
    // The selection rectangle is kept in client coordinates and would not fit the page after a
    // change of image or zoom.
    pages->clearSelection();
    const CxImage* image = pages->getCurrentImage();
    if (!image || image->GetXDPI() <= 0 || image->GetYDPI() <= 0)
        return;
    // Physical size in screen pixels: 1700 pixels at 200 dpi on a 96 dpi screen are 816, and 408
    // at zoom 0.5. Multiplying before dividing keeps the integer result from losing the fraction
    // early.
    const int cx = image->GetWidth() * m_nDpiX / image->GetXDPI();
    const int cy = image->GetHeight() * m_nDpiY / image->GetYDPI();
    const float zoom = pages->getZoom();
    m_totalSize = {static_cast<int>(static_cast<float>(cx) * zoom),
                   static_cast<int>(static_cast<float>(cy) * zoom)};
    updateScrollBars();
    viewport()->update();
}

void CTIFFPageView::updateScrollBars() {
    const QSize client = viewport()->size();
    // Changing a range can clamp the bar's value and so call scrollContentsBy; the flag keeps that
    // from shifting the selection.
    m_scrolling = true;
    QScrollBar* h = m_area->horizontalScrollBar();
    QScrollBar* v = m_area->verticalScrollBar();
    // The range is the part that does not fit: a page 1000 wide in a client 600 wide scrolls from
    // 0 to 400, and one that fits gets 0.
    h->setRange(0, std::max(0, m_totalSize.cx - client.width()));
    v->setRange(0, std::max(0, m_totalSize.cy - client.height()));
    h->setPageStep(std::max(1, client.width()));
    v->setPageStep(std::max(1, client.height()));
    h->setSingleStep(std::max(1, client.width() / kLineDivisor));
    v->setSingleStep(std::max(1, client.height() / kLineDivisor));
    m_scrolling = false;
}

void CTIFFPageView::OnInitialUpdate() {
    // The resolution must be known before UpdatePageLayout, which would otherwise compute a size
    // of 0.
    if (QWidget* top = window()) {
        m_nDpiX = top->logicalDpiX();
        m_nDpiY = top->logicalDpiY();
    }
    if (CTIFFPageSet* pages = getPageSet())
        pages->setNotifyObject(this);
    UpdatePageLayout();
}

void CTIFFPageView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    (void)sender;
    CTIFFPageSet* pages = getPageSet();
    const auto* set = std::get_if<CObject*>(&object);
    // A new layout clears the selection, so it is done just for the three hints that concern this
    // document's own page set. Other updates repaint and keep the selection.
    if (pages && set && *set == pages &&
        (hint == PAGE_HINT_ALL_REPLACED || hint == PAGE_HINT_CURRENT_CHANGED ||
         hint == PAGE_HINT_REDRAW))
        UpdatePageLayout();
    viewport()->update();
}

bool CTIFFPageView::OnScrollBy(CSize size, bool doScroll) {
    if (size.cx == 0 && size.cy == 0)
        return false;
    CTIFFPageSet* pages = getPageSet();
    // The selection is in client coordinates and has to follow the page when it scrolls under the
    // window.
    if (pages && doScroll && !pages->isSelectionEmpty()) {
        pages->offsetTracker(size.cx, size.cy);
        viewport()->update();
    }
    return true;
}

void CTIFFPageView::redraw() {
    // Hint 0 with an empty object cannot match the page set, so this repaints without a new layout
    // and the selection survives.
    OnUpdate(nullptr, 0, {});
}

bool CTIFFPageView::event(QEvent* event) {
    if (event->type() == CPageWorkDoneEvent::kType) {
        CTIFFPageSet* pages = getPageSet();
        // The event's page set is compared by address, so work finished for a set this view does
        // not show is swallowed without touching the document.
        if (!pages || static_cast<CPageWorkDoneEvent*>(event)->pageSet != pages)
            return true;  // another view's pages
        // The page set has already told every view (hint 5) before this arrives.
        if (CTIFFDocument* document = GetDocument())
            (void)document->onPagesProcessed();  // its result is not used
        return true;
    }
    return CView::event(event);
}

// ---- painting

void CTIFFPageView::paintPage(QPainter& painter) {
    CTIFFPageSet* pages = getPageSet();
    if (!pages || pages->getPageCount() == 0) {
        painter.fillRect(viewport()->rect(), QColor(kEmptyViewGrey));
        return;
    }
    // Taken again here because the window may have moved to a screen with another resolution.
    m_nDpiX = viewport()->logicalDpiX();
    m_nDpiY = viewport()->logicalDpiY();
    const CPoint scroll = GetScrollPosition();
    painter.save();
    // The page is drawn in scrolled coordinates; restore brings the painter back to client
    // coordinates, which the bands below need.
    painter.translate(-scroll.x, -scroll.y);
    pages->drawPage(this, &painter);
    painter.restore();
    // The text box's band and a rubber band or a dragged selection, in client coordinates.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // One non-zero side is enough, so a band that is still flat shows as a line.
    if (m_band.Width() > 0 || m_band.Height() > 0)
        painter.drawRect(QRect(m_band.left, m_band.top, m_band.Width(), m_band.Height()));
    if (m_tools.isTracking()) {
        CRect r = m_tools.tracker().m_rect;
        // A band pulled up or to the left has its edges swapped until the drag ends.
        r.NormalizeRect();
        painter.drawRect(QRect(r.left, r.top, r.Width(), r.Height()));
    }
}

// ---- the mouse and the keyboard

bool CTIFFPageView::viewportEvent(QEvent* event) {
    CTIFFPageSet* pages = getPageSet();
    // Refreshed for each event because the document can be attached after the view was made.
    m_tools.setPages(pages);
    switch (event->type()) {
        case QEvent::Paint: {
            QPainter painter(viewport());
            paintPage(painter);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const CPoint point = cPoint(e->position().toPoint());
            if (!pages)
                return true;
            if (e->button() == Qt::LeftButton) {
                // Set before the press is handed on, because later moves and the release pass this
                // value to the tools.
                m_nButton = 1;
            } else if (e->button() == Qt::RightButton) {
                if (frameFeatureMask() == 0)
                    return true;
                m_nButton = 2;
            } else {
                return true;
            }
            if (pages->getTool() != TOOL_NONE)
                OnToolDown(mouseFlags(e->buttons()), point, m_nButton);
            setCursor(m_tools.cursorAt(point));
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const CPoint point = cPoint(e->position().toPoint());
            if (!pages || !pages->getCurrentImage())
                return true;
            const int tool = pages->getTool();
            // The two split tools get no moves, and without a button recorded in m_nButton there
            // is no gesture to continue.
            if (tool != TOOL_NONE && m_nButton != 0 && tool != TOOL_SPLIT &&
                tool != TOOL_SPLIT_EQUALLY)
                OnToolMove(mouseFlags(e->buttons()), point, m_nButton);
            // During a pan with the move tool the cursor is not recomputed, so one set by the
            // tools through setCursor stays.
            if (tool != TOOL_MOVE || m_nButton == 0)
                setCursor(m_tools.cursorAt(point));
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() != Qt::LeftButton || !pages)
                return true;
            const CPoint point = cPoint(e->position().toPoint());
            // Asked before the release, which ends the tracking. On this path m_ptLastUp keeps its
            // old value, so the end of a drag does not change where a paste goes.
            if (m_tools.isTracking()) {
                // The end of a drag the tracker followed: not a release of the tool's own.
                (void)m_tools.release(point, m_nButton);
            } else {
                m_ptLastUp = point;
                if (pages->getTool() != TOOL_NONE)
                    OnToolUp(point, m_nButton);
            }
            // Cleared after the release, which still needs to know the button.
            m_nButton = 0;
            setCursor(m_tools.cursorAt(point));
            return false;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (!pages || e->button() != Qt::LeftButton)
                return true;
            // Qt sends a double click in place of the second press, so the button is recorded
            // here; the release that follows clears it.
            m_nButton = 1;
            (void)m_tools.doubleClick(cPoint(e->position().toPoint()));
            return false;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && pages &&
                pages->deleteSelectedPostil())
                redraw();
            return false;
        case QEvent::ContextMenu:
            OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        default:
            // The end of an in-place edit arrives as an event on the viewport; it is consumed even
            // when there is no page set to commit to.
            if (event->type() == CTextEditEndEvent::kType) {
                if (pages)
                    pages->commitSelectedText();
                return true;
            }
            return false;
    }
}

void CTIFFPageView::OnToolDown(unsigned flags, CPoint point, int button) {
    // Set again here because these public methods can also be called without passing through
    // viewportEvent, as EndTool does.
    m_tools.setPages(getPageSet());
    m_tools.press(flags, point, button);
}

void CTIFFPageView::OnToolMove(unsigned flags, CPoint point, int button) {
    m_tools.setPages(getPageSet());
    m_tools.move(flags, point, button);
}

void CTIFFPageView::OnToolUp(CPoint point, int button) {
    m_tools.setPages(getPageSet());
    (void)m_tools.release(point, button);
}

void CTIFFPageView::EndTool() {
    CTIFFPageSet* pages = getPageSet();
    if (!pages)
        return;
    // The release of tool 19 makes the select tool current.
    pages->setTool(TOOL_NONE);
    OnToolUp(cursorClientPos(), m_nButton);
    viewport()->update();
}

CPoint CTIFFPageView::cursorClientPos() const {
    return cPoint(viewport()->mapFromGlobal(QCursor::pos()));
}

void CTIFFPageView::setCursor(Cursor cursor) {
    switch (cursor) {
        case CURSOR_CROSS:
            viewport()->setCursor(Qt::CrossCursor);
            break;
        case CURSOR_SPLIT:
            viewport()->setCursor(Qt::SplitVCursor);
            break;
        case CURSOR_SIZE_ALL:
            viewport()->setCursor(Qt::SizeAllCursor);
            break;
        case CURSOR_SIZE_NWSE:
            // In Qt's names FDiag is the diagonal from top-left to bottom-right and BDiag the one
            // from top-right to bottom-left.
            viewport()->setCursor(Qt::SizeFDiagCursor);
            break;
        case CURSOR_SIZE_NESW:
            viewport()->setCursor(Qt::SizeBDiagCursor);
            break;
        case CURSOR_SIZE_NS:
            viewport()->setCursor(Qt::SizeVerCursor);
            break;
        case CURSOR_SIZE_WE:
            viewport()->setCursor(Qt::SizeHorCursor);
            break;
        default:
            // Without a cursor of its own the viewport shows its parent's.
            viewport()->unsetCursor();
            break;
    }
}

void CTIFFPageView::showBand(const CRect& rect) {
    // Kept as state and drawn by paintPage, so the band survives repaints until an empty rectangle
    // replaces it.
    m_band = rect;
    viewport()->update();
}

CRect CTIFFPageView::frameClientRect() {
    CFrameWnd* frame = GetParentFrame();
    const QWidget* area = frame ? frame->centralWidget() : nullptr;
    // Falls back from the central widget to the frame, and without a frame to the view, so there
    // is always a widget to measure.
    if (!area)
        area = frame ? static_cast<QWidget*>(frame) : static_cast<QWidget*>(this);
    return {0, 0, area->width(), area->height()};
}

bool CTIFFPageView::askYesNo(unsigned stringId) {
    CMessageBoxX box(resString(stringId).toStdString(), nullptr, MB_YESNO, m_viewportWnd.get(), 0);
    return box.DoModal() == IDYES;
}

bool CTIFFPageView::askStampPassword(const std::string& path) {
    // The leading :: selects the free function; without it the name would find this method, which
    // takes one argument.
    return ::askStampPassword(path, viewport());
}

void CTIFFPageView::showOcrResult(const std::string& text) {
    if (!m_pOcrDlg) {
        m_pOcrDlg = std::make_unique<CFaxOcrClipDlg>(viewport());
        // A window that could not be created is dropped, so the next result tries again; one that
        // was created is reused for later results.
        if (!m_pOcrDlg->Create()) {
            m_pOcrDlg.reset();
            return;
        }
    }
    m_pOcrDlg->setResult(text);
    if (QDialog* dialog = m_pOcrDlg->dialog())
        dialog->show();
}

unsigned CTIFFPageView::frameFeatureMask() const {
    const auto* frame = dynamic_cast<const IPageFrame*>(GetParentFrame());
    // A missing frame, or one that is not an IPageFrame, gives all bits set and so counts as
    // offering everything.
    return frame ? frame->pageFeatureMask() : ~0u;
}

void CTIFFPageView::OnContextMenu(QPoint globalPos) {
    CTIFFPageSet* pages = getPageSet();
    CFrameWnd* frame = GetParentFrame();
    if (!pages || !frame || frameFeatureMask() == 0)
        return;
    m_tools.setPages(pages);
    // One menu holds the popups as submenus and owns them, so it has to live as long as the one
    // that is shown.
    QMenu* all = frame->buildMenu(fax::menuid::PAGE_CONTEXT, this);
    if (!all)
        return;
    const auto popups = all->actions();
    const int index = m_tools.contextPopup();
    // An index beyond the menu's entries, or an entry without a submenu, leaves null and no menu
    // appears.
    QMenu* menu = index < popups.size() ? popups[index]->menu() : nullptr;
    if (!menu) {
        all->deleteLater();
        return;
    }
    // Done just before showing, so the items' states match the current selection and tool.
    frame->updateCommandUI();
    // popup returns at once, so the menu is deleted when it hides. Hiding comes before the chosen
    // action is triggered, and the queued deletion keeps that action alive until it has run.
    connect(menu, &QMenu::aboutToHide, all, &QObject::deleteLater, Qt::QueuedConnection);
    menu->popup(globalPos);
}
