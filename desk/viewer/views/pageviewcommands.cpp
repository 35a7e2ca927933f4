// The page view's commands: annotations, tools, the annotation clipboard, printing, sending
// and mail.
#include <QDesktopServices>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>

#include <algorithm>

#include "common/faxapputils.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageview.h"
#include "desk/viewer/views/tiffdocument.h"
#include "host/faxhosthelper.h"
#include "print/render/printfile.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

using namespace fax::cmdid;

// Each row becomes two handlers in registerCommands: running the id sets the tool on the page set,
// and updating it enables the command and, with needsImage, checks it while that tool is current.
struct ToolCommand {
    unsigned id;
    int tool;
    bool needsImage;  // else enabled whenever there are pages; never checked
};

// The fax number and digits rows carry false: they need pages but no current image, and their
// update handler returns before a check mark is set.
constexpr ToolCommand kToolCommands[] = {
    {MOVE_TOOL, TOOL_MOVE, true},
    {PEN_TOOL, TOOL_PEN, true},
    {HIGHLIGHT_TOOL, TOOL_HIGHLIGHT, true},
    {LINE_TOOL, TOOL_LINE, true},
    {HOLLOW_RECT_TOOL, TOOL_HOLLOW_RECT, true},
    {SOLID_RECT_TOOL, TOOL_SOLID_RECT, true},
    {TEXT_TOOL, TOOL_TEXT, true},
    {SELECT_TOOL, TOOL_SELECT, true},
    {STAMP_TOOL, TOOL_STAMP, true},
    {TEXT_STAMP_TOOL, TOOL_TEXT_STAMP, true},
    {SIGNATURE_TOOL, TOOL_SIGNATURE, true},
    {SPLIT_PAGE_TOOL, TOOL_SPLIT, true},
    {SPLIT_EQUALLY_TOOL, TOOL_SPLIT_EQUALLY, true},
    {FAX_NUMBER_TOOL, TOOL_FAX_NUMBER, false},
    {DIGITS_TOOL, TOOL_DIGITS, false},
    {DATE_TOOL, TOOL_DATE, true},
    {DATE_TIME_TOOL, TOOL_DATE_TIME, true},
    {ERASER_TOOL, TOOL_ERASER, true},
};

// The order commands and the order change each makes: 0 to the top, 1 one place up, 2 one
// place down, 3 to the bottom.
struct OrderCommand {
    unsigned id;
    int operation;
    // The direction handed to canMoveSelected, so to-top and up are enabled by one test, to-bottom
    // and down by the other.
    bool up;
};
constexpr OrderCommand kOrderCommands[] = {
    {POSTIL_TO_TOP, 0, true},
    {POSTIL_UP, 1, true},
    {POSTIL_DOWN, 2, false},
    {POSTIL_TO_BOTTOM, 3, false},
};

}  // namespace

// A gate shared by update handlers: a page set exists, holds at least one page and is not busy.
// Once it returns true, getPageSet() can be dereferenced, which is why callers test it first and
// join the rest with &&.
bool CTIFFPageView::hasUsablePages() const {
    const CTIFFPageSet* pages = getPageSet();
    return pages && pages->getPageCount() > 0 && !pages->isBusy();
}

// Fills m_services with the real system actions, then binds command ids to handlers. The handlers
// capture this and fetch the page set on each call, so none of them keeps a pointer to it between
// commands. Mail, sending and the print dialog are reached through m_services, so a member
// replaced after this call changes what those commands do.
void CTIFFPageView::registerCommands() {
    m_services.sendFax = [](const std::string& path) {
        return FaxHostHelper::send(path, nullptr, nullptr, nullptr, nullptr) != 0;
    };
    m_services.mailFile = [](const std::string& path) {
        (void)CFaxAppUtils::sendMailTo("", {path});  // its failures are the mail program's
    };
    m_services.openFolder = [](const std::string& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    };
    m_services.showLastError = [] { ShowLastFaxError(); };
    m_services.printDialog = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        // The upper limit is read back from the printer, where OnPreparePrinting has put the page
        // count: five pages allow 1 to 5. The max keeps the limits valid if toPage() is still 0.
        dialog.setMinMax(1, std::max(1, printer.toPage()));
        return dialog.exec() == QDialog::Accepted;
    };

    for (const ToolCommand& c : kToolCommands) {
        onCommand(c.id, [this, tool = c.tool] {
            if (CTIFFPageSet* pages = getPageSet())
                pages->setTool(tool);
        });
        onUpdate(c.id, [this, c](CCmdUI& ui) {
            if (!hasUsablePages()) {
                ui.Enable(false);
                return;
            }
            const CTIFFPageSet* pages = getPageSet();
            if (!c.needsImage) {
                ui.Enable(true);
                return;
            }
            ui.Enable(pages->getCurrentImage() != nullptr);
            ui.SetCheck(pages->getTool() == c.tool);
        });
    }
    for (const OrderCommand& c : kOrderCommands) {
        onCommand(c.id, [this, operation = c.operation] { runOrderCommand(operation); });
        onUpdate(c.id, [this, up = c.up](CCmdUI& ui) {
            ui.Enable(hasUsablePages() && getPageSet()->canMoveSelected(up));
        });
    }

    onCommand(CLEAR_POSTIL, [this] {
        if (CTIFFPageSet* pages = getPageSet(); pages && pages->deleteSelectedPostil())
            redraw();
    });
    onUpdate(CLEAR_POSTIL, [this](CCmdUI& ui) {
        ui.Enable(hasUsablePages() && !getPageSet()->isSelectionEmpty());
    });
    onCommand(EDIT_TEXT, [this] {
        if (CTIFFPageSet* pages = getPageSet(); pages && pages->editSelectedText(this))
            redraw();
    });
    onCommand(TEXT_FORMAT, [this] {
        if (CTIFFPageSet* pages = getPageSet(); pages && pages->editSelectedTextFormat(this))
            redraw();
    });
    for (unsigned id : {EDIT_TEXT, TEXT_FORMAT})
        onUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(hasUsablePages() && getPageSet()->isSelectedText());
        });

    onCommand(PRINT, [this] {
        // A fax print leaves this flag set, so it is cleared here; otherwise printPages would skip
        // the print dialog and the splitting of long pages.
        m_bDirectPrint = false;
        printPages();
    });
    // Draws through OnPrint as printing does, but bypasses printPages: no tool press, no splitting
    // of long pages and no page range.
    onCommand(PRINT_PREVIEW, [this] {
        CTIFFPageSet* pages = getPageSet();
        if (!pages)
            return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        QPrintPreviewDialog preview(&printer, this);
        // The dialog can ask for painting more than once, for instance after a change of paper, so
        // the page count is read anew each time.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
            QPainter painter(target);
            const int count = getPageSet() ? getPageSet()->getPageCount() : 0;
            for (int page = 1; page <= count; ++page) {
                // The printer starts on its first page, so newPage() comes before each later one:
                // three pages take two calls and leave no blank sheet.
                if (page > 1)
                    target->newPage();
                OnPrint(&painter, page);
            }
        });
        // Blocks until the preview is closed, so the printer on the stack outlives the paint
        // requests.
        preview.exec();
    });
    onCommand(FAX_PRINT, [this] { faxPrint(); });
    onCommand(MAIL_FILE, [this] {
        if (CTIFFPageSet* pages = getPageSet())
            m_services.mailFile(pages->getFilePath());
    });
    // Both stay disabled until the pages have a file path; mailing hands over that path, not the
    // pages in memory.
    for (unsigned id : {FAX_PRINT, MAIL_FILE})
        onUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(hasUsablePages() && !getPageSet()->getFilePath().empty());
        });
    onCommand(SAVE_AND_SEND, [this] { saveAndSend(); });
    onCommand(OPEN_STAMP_FOLDER,
              [this] { m_services.openFolder(CFaxAppUtils::getLocalDataDir() + "person/Stamp/"); });
    onUpdate(OPEN_STAMP_FOLDER, [this](CCmdUI& ui) { ui.Enable(hasUsablePages()); });

    // The annotation clipboard works while the worker runs.
    onCommand(EDIT_COPY, [this] {
        if (CTIFFPageSet* pages = getPageSet())
            (void)pages->copySelectedPostil(nullptr);  // nothing selected copies nothing
    });
    // The copy comes first because the deletion takes away what it reads. The null argument means
    // the annotation's rectangle is not wanted, unlike in copyToAllPages.
    onCommand(EDIT_CUT, [this] {
        CTIFFPageSet* pages = getPageSet();
        if (!pages)
            return;
        (void)pages->copySelectedPostil(nullptr);
        (void)pages->deleteSelectedPostil();  // it redraws every view itself
    });
    onCommand(COPY_TO_ALL_PAGES, [this] { copyToAllPages(); });
    // hasUsablePages is not used here, since its busy test would disable these commands during a
    // worker run.
    for (unsigned id : {EDIT_COPY, EDIT_CUT, COPY_TO_ALL_PAGES})
        onUpdate(id, [this](CCmdUI& ui) {
            const CTIFFPageSet* pages = getPageSet();
            ui.Enable(pages && !pages->isSelectionEmpty());
        });
    onCommand(EDIT_PASTE, [this] { pasteAnnotation(); });
    onUpdate(EDIT_PASTE,
             [this](CCmdUI& ui) { ui.Enable(getPageSet() && CTIFFPageSet::hasClipboardPostil()); });
}

// A null ui means the command is to be run, so running PRINT still reaches the handler registered
// above. A query for its state goes straight to the document, where printAllowed decides; without
// a document it counts as unhandled.
bool CTIFFPageView::OnCmdMsg(unsigned id, CCmdUI* ui) {
    // Print is run here but enabled by the document.
    if (ui && id == PRINT) {
        CDocument* document = CView::GetDocument();
        return document && document->OnCmdMsg(id, ui);
    }
    return CView::OnCmdMsg(id, ui);
}

void CTIFFPageView::runOrderCommand(int operation) {
    CTIFFPageSet* pages = getPageSet();
    if (pages && pages->moveSelected(operation))
        redraw();
}

void CTIFFPageView::pasteAnnotation() {
    CTIFFPageSet* pages = getPageSet();
    if (!pages)
        return;
    // These are client coordinates, so a cursor left of or above the view gives a negative value:
    // (-40, 12) is replaced by m_ptLastUp, while (0, 0) is used as it is.
    CPoint point = cursorClientPos();
    // From a menu of the frame the cursor is outside the view: the last release instead.
    if (point.x < 0 || point.y < 0)
        point = m_ptLastUp;
    (void)pages->pastePostil(this, point.x, point.y);  // nothing on the clipboard pastes nothing
}

// Copies the selected annotation to the annotation clipboard, replacing what was there, then makes
// every other page current in turn and pastes it at the same place. The page that was current is
// skipped, as it already has the annotation, and is made current again at the end.
void CTIFFPageView::copyToAllPages() {
    CTIFFPageSet* pages = getPageSet();
    CRect rect;
    if (!pages || !pages->copySelectedPostil(&rect))
        return;
    const int noted = pages->getCurrentPage();
    for (int i = 0; i < pages->getPageCount(); ++i) {
        if (i == noted)
            continue;
        pages->setCurrentPage(nullptr, i);
        // imageRectToClient overwrites its argument, so each page starts from a fresh copy of the
        // image rectangle, converted after the page switch. The paste point is its centre: left
        // 100 and right 180 give 80 / 2 + 100 = 140.
        CRect client = rect;
        pages->imageRectToClient(this, client);
        (void)pages->pastePostil(this, (client.right - client.left) / 2 + client.left,
                                 (client.bottom - client.top) / 2 + client.top);
    }
    pages->setCurrentPage(nullptr, noted);
}

void CTIFFPageView::saveAndSend() {
    CTIFFPageSet* pages = getPageSet();
    CTIFFDocument* document = GetDocument();
    if (!pages || !document)
        return;
    // Copied before the save, so saving and sending use the same path even if the save changes the
    // one in the page set.
    const std::string path = pages->getFilePath();
    (void)document->OnSaveDocument(
        path);  // a failed save leaves the file the server gets as it was
    if (!m_services.sendFax(path))
        m_services.showLastError();
}

// ---- printing

void CTIFFPageView::faxPrint() {
    // Set before printPages, which then leaves out its own tool press and page splitting, and
    // makes OnPreparePrinting take the fax printer without a dialog.
    m_bDirectPrint = true;
    CTIFFPageSet* pages = getPageSet();
    // The same press as in printPages, made here because direct printing skips it there; without
    // it, text still open in the editor would be missing from the fax.
    if (pages && pages->getTool() != TOOL_NONE) {
        m_nButton = 1;
        OnToolDown(0, cursorClientPos(), 1);
        // No button release follows this artificial press, so the drag it may have begun is ended
        // at once.
        m_tools.endDrag();
    }
    printPages();
}

// The common path of PRINT, faxPrint and OnPrintToPrinter, each of which sets m_bDirectPrint
// first. OnPreparePrinting settles the printer and the range, then OnPrint draws the pages one by
// one.
void CTIFFPageView::printPages() {
    CTIFFPageSet* pages = getPageSet();
    if (!pages)
        return;
    if (!m_bDirectPrint) {
        // The press closes an open text editor, which commits its text first.
        if (pages->getTool() != TOOL_NONE) {
            m_nButton = 1;
            OnToolDown(0, cursorClientPos(), 1);
            m_tools.endDrag();
        }
        // Splitting can add pages, so it precedes OnPreparePrinting and the reading of the page
        // count; otherwise the range would miss the new ones.
        pages->splitLongPages();
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!OnPreparePrinting(printer))
        return;
    // All pages, or the ones chosen in the print dialog.
    int first = 1, last = pages->getPageCount();
    // A fromPage() of 0 means that no range was set. The choice is clipped to the existing pages:
    // 2 to 9 in a document of five prints 2 to 5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage());
        last = std::min(last, printer.toPage());
    }
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        OnPrint(&painter, page);
    }
    painter.end();
}

// Returns false to call the printing off: the dialog was cancelled or the fax printer was not
// found. A named printer is not looked up again, because OnPrintToPrinter has already checked it.
bool CTIFFPageView::OnPreparePrinting(QPrinter& printer) {
    CTIFFPageSet* pages = getPageSet();
    const int count = pages ? pages->getPageCount() : 0;
    // With no pages the range becomes 1 to 1 instead of the invalid 1 to 0.
    printer.setFromTo(1, std::max(1, count));
    if (!m_bDirectPrint)
        return m_services.printDialog(printer, this);
    if (!m_bNamedPrinter) {
        m_strPrinter = chooseFaxPrinter();
        PrinterDevice device;
        if (!getPrinterDevice(m_strPrinter, &device)) {
            m_services.showMessage(fax::strid::FAX_PRINTER_MISSING);
            return false;
        }
    }
    printer.setPrinterName(QString::fromStdString(m_strPrinter));
    return true;
}

// The page number counts from 1, unlike the indexes given to setCurrentPage, and is passed on
// unchanged.
void CTIFFPageView::OnPrint(QPainter* painter, int page) {
    if (CTIFFPageSet* pages = getPageSet())
        pages->printPage(painter, page);
}

// Prints without a dialog and then closes the frame. An unknown named printer returns -1 before
// anything is split, saved or closed. With named false, OnPreparePrinting replaces the given
// printer with the chosen fax printer. The result 0 does not tell whether printPages gave up
// early.
int CTIFFPageView::OnPrintToPrinter(const std::string& printer, bool named) {
    m_bDirectPrint = true;
    m_bNamedPrinter = named;
    m_strPrinter = printer;
    // The job names its queue: the user's default printer is never changed for it.
    PrinterDevice device;
    if (named && !getPrinterDevice(m_strPrinter, &device))
        return -1;
    CTIFFPageSet* pages = getPageSet();
    if (pages) {
        // Done here because printPages does not split in direct mode, and before the save so that
        // the file holds the split pages too.
        pages->splitLongPages();
        if (CTIFFDocument* document = GetDocument(); document && !pages->getFilePath().empty())
            (void)document->OnSaveDocument(pages->getFilePath());  // prints what it shows anyway
    }
    printPages();
    // Comes last: closing the frame may take this view with it, so no member is used afterwards.
    if (CFrameWnd* frame = GetParentFrame())
        frame->close();
    return 0;
}
