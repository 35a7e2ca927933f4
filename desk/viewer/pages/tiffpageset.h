#pragma once
// The page model of a page document: the ordered pages of one file, each an image with its own
// zoom and annotations, the current page, the modified flag, the views' current tool and the
// selection over an annotation. Every change reaches the document's views as an update hint
// (PAGE_HINT_*). Owned by its document; user-interface thread only, but for the page worker,
// which transforms a copy of the current image beside it (startWorker).

#include <QBrush>
#include <QEvent>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/faxpostil.h"
#include "desk/viewer/pages/pagegeometry.h"
#include "framework.h"
#include "uiexecutor.h"

class CTIFFPageSet;

// Sent to the page set's notify object when a transformation has ended and its result is in
// place (the page view's WM_USER + 1).
class CPageWorkDoneEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);
    explicit CPageWorkDoneEvent(CTIFFPageSet* pages) : QEvent(kType), pageSet(pages) {}
    CTIFFPageSet* pageSet;
};

class CDocument;
class CView;
class CWorkTask;
class QListWidget;
class QPainter;
class CTIFFPageSet;

// Update hints of a page document's views; the object is the page set, or the page's index.
inline constexpr int PAGE_HINT_ALL_REPLACED = 1;
inline constexpr int PAGE_HINT_CURRENT_CHANGED = 2;
inline constexpr int PAGE_HINT_INSERTED = 3;
inline constexpr int PAGE_HINT_REMOVED = 4;
inline constexpr int PAGE_HINT_REDRAW = 5;

class CTIFFPageSet : public CObject {
public:
    struct PAGE_DATA {
        PAGE_DATA() = default;
        explicit PAGE_DATA(std::unique_ptr<CxImage> page) : image(std::move(page)) {}
        ~PAGE_DATA();
        PAGE_DATA(const PAGE_DATA&) = delete;
        PAGE_DATA& operator=(const PAGE_DATA&) = delete;

        std::unique_ptr<CxImage> image;
        float zoom = 1.0f;
        std::vector<std::unique_ptr<IFaxPostil>> postils;  // drawing order: last on top
        int selected = -1;
    };

    // Asks the user a yes/no question by string id; true for yes. Replaceable for tests.
    using Confirm = std::function<bool(unsigned stringId)>;

    explicit CTIFFPageSet(CDocument* document);
    ~CTIFFPageSet() override;
    CTIFFPageSet(const CTIFFPageSet&) = delete;
    CTIFFPageSet& operator=(const CTIFFPageSet&) = delete;

    // Pages

    // Replaces all pages with those of the file, read by its extension. False, with the reason
    // in the process-wide last error, leaves the set empty; hint 1 is sent either way.
    bool loadFile(const std::string& path);
    // Writes every page with its annotations burnt in (they leave the pages' lists): GIF the
    // first page only, TIFF all of them. False with the last error; the file is then untouched.
    bool saveFile(const std::string& path, int format);
    // Writes copies of the given pages (ascending indexes) with their annotations as one TIFF;
    // the set itself does not change.
    bool savePagesAs(const std::vector<int>& pages, const std::string& path);
    // Inserts the pages of a TIFF file after the current page, in file order.
    bool insertPagesFromFile(const std::string& path);
    // Inserts the clipboard's image as a page after `index`; null when it holds none.
    CxImage* pasteFromClipboard(int index);
    // A blank white fax page (1728 x 1146, one bit, 204 dpi across, the first page's vertical
    // resolution or 98) inserted after `index`.
    CxImage* addBlankPage(int index, bool keepModified);
    // Inserts after `index` (appends when it is negative or the last), makes it current.
    void insertPage(std::unique_ptr<PAGE_DATA> page, int index, bool keepModified);
    bool deletePage(int index);
    bool swapPages(int from, int to);
    void replaceWithImage(std::unique_ptr<CxImage> image);
    std::unique_ptr<CxImage> newStampImage() const;
    // Stops a running worker (and waits for it), then deletes every page.
    void clearPages();
    void setCurrentPage(CView* sender, int index);

    int getCurrentPage() const { return m_nCurrent; }
    int getPageCount() const { return static_cast<int>(m_pages.size()); }
    CxImage* getPageImage(int index) const { return m_pages.at(index)->image.get(); }
    CxImage* getCurrentImage() const;
    PAGE_DATA* getCurrentPageData() const;
    PAGE_DATA* getPageData(int index) const;
    bool isBusy() const;
    bool isModified() const;
    const std::string& getLoadedPath() const { return m_strLoadedPath; }
    // The file the pages stand for, set by a window that names new content itself.
    void setLoadedPath(const std::string& path) { m_strLoadedPath = path; }
    const std::string& getFilePath() const { return m_strFilePath; }

    // The text after the path's last "." (empty without one), and its format code.
    static std::string getExtension(const std::string& path);
    static int formatFromExtension(const std::string& lowerExtension);

    // Tools

    void setTool(int code) { m_nTool = code; }
    int getTool() const { return m_nTool; }
    bool isToolActive() const { return m_nTool != 19; }
    void refreshCurrentPage();
    bool getPickTransparent() const { return m_bPickTransparent; }
    void setPickTransparent(bool pick) { m_bPickTransparent = pick; }
    void setStampPath(const std::string& path) { m_strStampPath = path; }
    const std::string& getStampPath() const { return m_strStampPath; }

    // Annotations of the current page; points in page pixels unless said "client".

    void drawPostils(CxImage* image, int index, bool all) const;
    bool clientRectToImage(IFaxView* view, CRect& rect) const;
    bool imageRectToClient(IFaxView* view, CRect& rect) const;
    int createLine(IFaxView* view, CPoint first, CPoint second);
    void updateLine(int x1, int y1, int x2, int y2);
    int createPen(IFaxView* view, CPoint first, CPoint second);
    void addPenPoint(int x, int y);
    int createRect(IFaxView* view, int left, int top, int right, int bottom, int mode);
    void updateRect(int left, int top, int right, int bottom);
    // A text annotation over a client rectangle, selected, with the in-place editor open on it
    // showing `text`.
    int createText(IFaxView* view, const CRect& clientRect, const std::string& text);
    // Takes the in-place editor's text into the selected text annotation (the view, when the
    // editor ends).
    void commitSelectedText();
    // The in-place editor, or the text dialog, on the selected text annotation; false for
    // another kind (or a cancelled dialog).
    bool editSelectedText(IFaxView* view);
    bool editSelectedTextFormat(IFaxView* view);
    // A stamp centred on a client point; the selection stays.
    int createStamp(IFaxView* view, const CxImage* stamp, int x, int y);
    // The topmost annotation under a client point becomes the selection.
    bool selectAt(IFaxView* view, int x, int y);
    // The same on a double click; a text annotation hit opens the in-place editor too.
    bool selectOrEditAt(IFaxView* view, int x, int y);
    // The selected annotation's client bounds become the selection rectangle, styled by the
    // annotation; false without a selected annotation.
    bool frameSelected(IFaxView* view);
    // A moved or resized selection (client rectangle) applied to the selected annotation.
    void setSelectedRect(IFaxView* view, const CRect& rect);
    void clearSelection();
    bool isSelectionEmpty() const;
    CRect getTrackerRect() const { return m_tracker.m_rect; }
    const CPostilTracker& tracker() const { return m_tracker; }
    bool offsetTracker(int dx, int dy);
    bool isSelectedText() const;
    bool canMoveSelected(bool up) const;
    // 0 to the top, 1 one place up, 2 one place down, 3 to the bottom.
    bool moveSelected(int operation);
    bool deleteSelectedPostil();
    bool copySelectedPostil(CRect* rect);
    bool pastePostil(IFaxView* view, int x, int y);
    static bool hasClipboardPostil();

    // The cut of an edge seal: `count` strips of the image file across (direction 0: rows) or
    // down (1: columns); the rest of the integer division is dropped.
    static bool splitStampImage(const std::string& path, unsigned count, int direction,
                                std::vector<std::unique_ptr<CxImage>>& pieces);

    // Rendering

    // The current page with its annotations into a page view (all but a text being edited in
    // place, which its editor shows), at the page's zoom over the hatch, composed off screen;
    // onto a printer through `dc` with all annotations. The page's own image is not changed.
    void drawPage(IFaxView* view, QPainter* dc);
    // Page `printPage` (1-based) of a print run onto the printer page of `dc`: all annotations
    // drawn, transparency white, a landscape page turned left, shrunk (never enlarged) into
    // the printable area at its top-left corner.
    void printPage(QPainter* dc, int printPage);
    // The selection rectangle, when it is not empty.
    void drawTracker(IFaxView* view, QPainter* dc);
    // The current page's annotations that reach the part of the page the view shows (all of
    // them when it shows none), but a text being edited in place, into `copy`.
    void drawVisiblePostils(IFaxView* view, CxImage* copy) const;
    // Brings a thumbnail list and its images (one 130 x 170 image a page) up to date: mode 0
    // page `index` changed, 1 a page was inserted there, 2 the page there was removed; index
    // -1 rebuilds them all. Only the pages named are drawn again.
    void refreshThumbnails(QListWidget* list, std::vector<QImage>& images, int index, int mode);
    const QBrush& backBrush() const { return m_brushBack; }

    // Fax-number OCR

    // Loads glyphread by its full path (the install root's lib/ unless set) and resolves its
    // eight exports; false (with a line on standard error) when any is missing.
    bool loadOcrLibrary();
    // Reads the digits in a box (page pixels) of the current page from the file the pages were
    // loaded from; a doubtful first reading is read again with the template when the OCR option
    // "UseTrainA" allows. False leaves `result` as it was.
    bool recognizeBox(const CRect& box, std::string& result);
    // Where glyphread is loaded from (tests); unloads a loaded one.
    void setOcrLibraryPath(const std::string& path);
    // The OCR option "UseTrainA": the client's configuration unless replaced (tests); on when
    // there is no configuration.
    void setUseTrainA(std::function<bool()> option) { m_useTrainA = std::move(option); }
    static std::string defaultOcrLibraryPath();

    // Page operations

    void zoomIn();
    void zoomOut();
    void zoomReset();
    float getZoom() const;
    static float zoomStepIn(float zoom);
    static float zoomStepOut(float zoom);

    // Starts a transformation of the current page on the worker. The question whether to turn
    // a page whose annotations stay put is asked here first; "no" leaves the page as it is but
    // still marks the set modified and reports the end. The worker turns a copy: the page keeps
    // its image until the end reaches the user-interface thread, where the copy takes its place,
    // hint 5 is sent and the notify object gets a CPageWorkDoneEvent. False when one runs.
    // commandId: fax::cmdid::PAGE_ROTATE_LEFT to PAGE_MIRROR, or STAMP_BLACK_WHITE.
    bool startWorker(unsigned commandId);
    bool confirmAnnotations();
    unsigned getWorkerOp() const { return m_nWorkerOp; }
    // The object told when a transformation ends (the last view shown); not owned.
    void setNotifyObject(QObject* receiver);
    void setConfirm(Confirm confirm) { m_confirm = std::move(confirm); }
    // How the worker's end reaches the user-interface thread: through the application's event
    // loop unless replaced (tests hold it back to look at the pages meanwhile).
    void setWorkerExecutor(UiExecutor toUi) { m_workerToUi = std::move(toUi); }

    // Cuts the current page at row y (top-down); the lower part becomes the next page. A row
    // outside the page does nothing.
    void splitAtRow(int x, int y);
    // Cuts every 98 or 196 dpi page into pieces of y rows.
    bool splitAllAtRow(int x, int y);
    // Halves fax pages too long to print: 1728 wide and over 1640 rows at 98 dpi or over 3120
    // at 196 dpi.
    void splitLongPages();

private:
    void notify(int hint, CView* sender = nullptr);
    void notifyIndex(int hint, int index);
    IFaxPostil* selectedPostil() const;
    bool splitPage(int index, int row);
    void workerDone(PAGE_DATA* page, const std::shared_ptr<CxImage>& result);
    int hitAt(IFaxView* view, int x, int y, CRect& clientBounds);

    std::unique_ptr<QObject> m_workerContext;  // the worker's completion arrives through it
    std::unique_ptr<CWorkTask> m_worker;       // the running transformation, or none
    UiExecutor m_workerToUi;
    std::string m_strLoadedPath;
    std::string m_strFilePath;
    bool m_bModified = false;
    std::vector<std::unique_ptr<PAGE_DATA>> m_pages;
    int m_nCurrent = -1;
    CDocument* m_pDocument;
    CPostilTracker m_tracker;
    std::string m_strStampPath;
    QPointer<QObject> m_notifyObject;
    unsigned m_nWorkerOp = 0;
    int m_nTool = 0;
    bool m_bPickTransparent = false;
    Confirm m_confirm;
    QBrush m_brushBack{QColor(191, 191, 191), Qt::DiagCrossPattern};
    void unloadOcrLibrary();
    void* m_hOcrModule = nullptr;
    void* m_ocr[8] = {};  // the exports, in the order of kOcrExports
    std::function<bool()> m_useTrainA;
    std::string m_ocrLibraryPath = defaultOcrLibraryPath();
};

// Draws the thumbnail of page `index` (every page for -1) into the images, without
// annotations, at the resolution of `dpiX` x `dpiY`; the images grow to the page count.
void renderThumbnails(int dpiX, int dpiY, std::vector<QImage>& images, const CTIFFPageSet& pages,
                      int index);
