#pragma once
// The scrolling view of a page document's current page: it converts between its client area
// and page pixels for the page set and the annotations (IFaxView), lays out the scroll area at
// the page's physical size times its zoom, paints the page, turns the mouse into the tools'
// gestures, and handles the annotation, tool, print, send and mail commands. The page data
// stays in the document's page set. User-interface thread.

#include <functional>
#include <memory>
#include <string>

#include "desk/framework/docview.h"
#include "desk/viewer/pages/faxview.h"
#include "desk/viewer/views/pagetools.h"

class CFaxOcrClipDlg;
class CTIFFDocument;
class CTIFFPageSet;
class QAbstractScrollArea;
class QEvent;
class QMenu;
class QPainter;
class QPrinter;

// What a page frame tells its page view: the bars and menu items it offers. A frame that does
// not offer this counts as offering everything.
class IPageFrame {
public:
    // 0: a frame without bars, where the view shows no context menu and ignores the right
    // button.
    virtual unsigned pageFeatureMask() const = 0;

protected:
    ~IPageFrame() = default;
};

class CTIFFPageView : public CView, public IFaxView, private IPageToolHost {
    Q_OBJECT
public:
    // What the view reaches outside the client; replaceable for tests.
    struct Services {
        // Submits a page file as a fax (the send sheet asks for the rest); false with the last
        // error.
        std::function<bool(const std::string& path)> sendFax;
        // Opens the mail program with the file attached; the result is not used.
        std::function<void(const std::string& path)> mailFile;
        // Opens a folder in the desktop's file manager.
        std::function<void(const std::string& folder)> openFolder;
        // Shows the last error (string 1379 when it has none).
        std::function<void()> showLastError;
        // A message box with a string id and an OK button.
        std::function<void(unsigned stringId)> showMessage;
        // The print dialog over the view; false when cancelled.
        std::function<bool(QPrinter& printer, QWidget* parent)> printDialog;
    };

    explicit CTIFFPageView(QWidget* parent = nullptr);
    ~CTIFFPageView() override;

    CTIFFDocument* GetDocument() const;
    // The document's page set (made on first use); null without a page document.
    CTIFFPageSet* getPageSet() const;
    Services& services() { return m_services; }

    // IFaxView
    void clientToImage(CxImage* image, CPoint& point) override;
    void clientToLogical(CPoint& point) override;
    void imageToClient(CxImage* image, CPoint& point) override;
    int getScreenDpiX() override { return m_nDpiX; }
    int getScreenDpiY() override { return m_nDpiY; }
    void getTotalSize(CSize& size) override { size = m_totalSize; }
    CWnd* getWnd() override;
    void getClientRect(CRect& rect) override;

    // CView
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    // The tools' press, drag and release (client coordinates; button 1 left, 2 right), and the
    // end of a tool: the select tool after all.
    virtual void OnToolDown(unsigned flags, CPoint point, int button);
    virtual void OnToolMove(unsigned flags, CPoint point, int button);
    virtual void OnToolUp(CPoint point, int button);
    virtual void EndTool();

    // The scroll area: its viewport is the client area.
    QAbstractScrollArea* scrollArea() const { return m_area; }
    QWidget* viewport() const;
    CPoint GetScrollPosition() const;
    void ScrollToPosition(CPoint position);
    void UpdatePageLayout();

    // Prints every page: with the print dialog, or straight to a fax printer or a named queue.
    void printPages();
    // Message 1204: prints to the named queue without a dialog and closes the frame; -1 when
    // nothing could be printed.
    int OnPrintToPrinter(const std::string& printer, bool named);
    // The next print goes to a fax printer or the named queue without the dialog.
    bool m_bDirectPrint = false;
    bool m_bNamedPrinter = false;
    std::string m_strPrinter;

    // Screen resolution, taken at every drawing of a page.
    int m_nDpiX = 0;
    int m_nDpiY = 0;
    // The button that started the current gesture: 0 none, 1 left, 2 right.
    int m_nButton = 0;
    // Where the left button was last released; a paste from a menu goes there.
    CPoint m_ptLastUp;

    const CPageTools& tools() const { return m_tools; }

protected:
    bool event(QEvent* event) override;
    // The scroll area's events, in client coordinates.
    bool viewportEvent(QEvent* event);
    void paintPage(QPainter& painter);
    // Moves the selection with the page; false when nothing scrolled.
    bool OnScrollBy(CSize size, bool doScroll);
    void OnContextMenu(QPoint globalPos);
    bool OnPreparePrinting(QPrinter& printer);
    void OnPrint(QPainter* painter, int page);

private:
    class ScrollArea;
    class ViewportWnd;
    friend class ScrollArea;

    // IPageToolHost
    CPoint scrollPosition() override { return GetScrollPosition(); }
    void scrollTo(CPoint position) override { ScrollToPosition(position); }
    CRect frameClientRect() override;
    void redraw() override;
    void setCursor(Cursor cursor) override;
    void showBand(const CRect& rect) override;
    bool askYesNo(unsigned stringId) override;
    bool askStampPassword(const std::string& path) override;
    void showOcrResult(const std::string& text) override;

    void registerCommands();
    bool hasUsablePages() const;
    void runOrderCommand(int operation);
    void pasteAnnotation();
    void copyToAllPages();
    void saveAndSend();
    void toolCommand(int tool);
    void faxPrint();
    void updateScrollBars();
    unsigned frameFeatureMask() const;
    CPoint cursorClientPos() const;

    QAbstractScrollArea* m_area = nullptr;
    std::unique_ptr<ViewportWnd> m_viewportWnd;
    CSize m_totalSize;
    CRect m_band;
    CPageTools m_tools;
    std::unique_ptr<CFaxOcrClipDlg> m_pOcrDlg;
    Services m_services;
    bool m_scrolling = false;  // the layout moves the scroll bars itself
    bool m_dying = false;      // the destructor runs
};
