/*
 * Builds a page window around one page document: thumbnails on the left of a splitter, the page
 * view on the right, and the bars that the feature mask selects. The constructor just registers
 * the command handlers; OnCreateClient makes the views, then the bars, and createBarControl
 * supplies the controls that are more than plain buttons. Handlers look the document up when they
 * run and do nothing to it when it is not a page document. Scanned pages come in through
 * onScannedImage, which inserts them into the page set and sends the views a redraw hint.
 */
#include "desk/viewer/views/tiffframe.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "common/faxapputils.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/framefeatures.h"
#include "desk/viewer/views/pageedit.h"
#include "desk/viewer/views/stampgallery.h"
#include "desk/viewer/views/tiffdocument.h"
#include "desk/viewer/views/tifflistview.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

constexpr int kListWidth = 200;
constexpr int kViewWidth = 600;
// Zero-based place of the menu among the top-level entries, so 5 is the sixth; it must move with
// any change of menu order in the resource.
constexpr int kFaxMenuPosition = 5;
constexpr int kImageStampTool = 9;

// The stamp category of a gallery command; null for another id.
const char* stampCategory(unsigned id) {
    using namespace fax::cmdid;
    // The tool id and its list id share a category. The returned word is used in createBarControl
    // both as the folder below the stamp root and in the gallery's object name.
    switch (id) {
        case STAMP_TOOL:
        case IMAGE_STAMP_LIST:
            return "image";
        case TEXT_STAMP_TOOL:
        case TEXT_STAMP_LIST:
            return "text";
        case SIGNATURE_TOOL:
        case HAND_STAMP_LIST:
            return "hand";
        default:
            return nullptr;
    }
}

// The child search is recursive, so submenus are covered too. Removing only detaches the action;
// it is not deleted and still works in a toolbar that holds it.
void removeFromMenus(QWidget* owner, QAction* action) {
    for (QMenu* menu : owner->findChildren<QMenu*>())
        menu->removeAction(action);
}

}  // namespace

CTIFFFrame::CTIFFFrame(int mask, QWidget* parent)
    : CFrameWnd(fax::menuid::PAGE_FRAME, parent), featureMask(mask) {
    registerCommands();
}

CTIFFFrame::~CTIFFFrame() {
    // The scan ends, and its thread is joined, before the views go.
    m_source.reset();
}

void CTIFFFrame::closeEvent(QCloseEvent* event) {
    // A refused close ignores the event and returns before the scan is cancelled, so a window that
    // stays open goes on scanning.
    if (auto* document = dynamic_cast<CTIFFDocument*>(GetActiveDocument());
        document && !document->CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    if (m_source)
        m_source->cancel();
    CFrameWnd::closeEvent(event);
}

bool CTIFFFrame::OnCreateClient(CCreateContext& context) {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName("pageSplitter");
    m_listView = new CTIFFListView(m_splitter);
    m_pageView = new CTIFFPageView(m_splitter);
    m_splitter->addWidget(m_listView);
    m_splitter->addWidget(m_pageView);
    // Index 1 is the page view: it takes the extra width when the window grows, while the list
    // keeps roughly its starting 200.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kListWidth, kViewWidth});
    // Both views need their document before OnInitialUpdate, because the list view reaches the
    // page set through it.
    m_listView->attachDocument(context.document);
    m_pageView->attachDocument(context.document);
    setCentralWidget(m_splitter);
    SetActiveView(m_pageView);
    buildBars(context.document);
    m_listView->OnInitialUpdate();
    m_pageView->OnInitialUpdate();
    return true;
}

void CTIFFFrame::buildBars(CDocument* document) {
    auto* pageDocument = dynamic_cast<CTIFFDocument*>(document);
    // Without a page document, saving counts as not allowed when the features are worked out.
    const PageFrameFeatures features(featureMask, pageDocument && pageDocument->saveAllowed);
    if (features.menuBar) {
        buildMenuBar(fax::menuid::PAGE_FRAME);
        // This list is a snapshot in resource order, so the position is looked up before anything
        // is removed.
        const QList<QAction*> top = menuBar()->actions();
        if (!features.faxMenu && kFaxMenuPosition < top.size())
            menuBar()->removeAction(top[kFaxMenuPosition]);
        for (unsigned id : features.droppedMenuItems)
            removeFromMenus(menuBar(), commandAction(id));
    }
    QToolBar* file = nullptr;
    QToolBar* view = nullptr;
    QToolBar* tool = nullptr;
    QToolBar* faxBar = nullptr;
    if (features.fileBar)
        if ((file = addToolBarResource(fax::toolbarid::PAGE_FILE, "File", false))) {
            // The positions refer to this snapshot, so one removal does not shift the next:
            // dropping 2 and 3 takes the original third and fourth entries, separators counted.
            // Positions past the end are skipped.
            const QList<QAction*> buttons = file->actions();
            for (int position : features.droppedFileButtons)
                if (position < buttons.size())
                    file->removeAction(buttons[position]);
        }
    if (features.viewBar)
        view = addToolBarResource(fax::toolbarid::PAGE_VIEW, "View", false);
    if (features.toolBar) {
        tool = addToolBarResource(fax::toolbarid::PAGE_TOOL, "Tool", false);
        // The stamp bar is made but hidden, and it is left out of the row layout below.
        if (QToolBar* stamps = addToolBarResource(fax::toolbarid::PAGE_STAMPS, "tiff_tool", false))
            stamps->hide();
    }
    if (features.faxBar)
        faxBar = addToolBarResource(fax::toolbarid::PAGE_FAX, "Fax", false);
    // Each bar takes a row of its own, but the View bar docks right of the File bar and the
    // Fax bar right of the View bar.
    std::vector<std::vector<QToolBar*>> rows;
    for (QToolBar* bar : {file, view, tool, faxBar}) {
        if (!bar)
            continue;
        // With all four bars the rows become {file, view, fax} and {tool}: the fax bar finds the
        // view bar in the first row although the tool bar was placed in between. A bar whose
        // anchor is missing starts its own row.
        QToolBar* anchor = bar == view ? file : bar == faxBar ? view : nullptr;
        const auto row = std::find_if(rows.begin(), rows.end(), [anchor](const auto& r) {
            return anchor && std::find(r.begin(), r.end(), anchor) != r.end();
        });
        if (row != rows.end())
            row->push_back(bar);
        else
            rows.push_back({bar});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A break starts a new line in the top area, so it goes before each row except the first.
        if (i > 0)
            addToolBarBreak(Qt::TopToolBarArea);
        for (QToolBar* bar : rows[i])
            addToolBar(Qt::TopToolBarArea, bar);
    }
    if (features.statusBar) {
        QStatusBar* bar = statusBar();
        for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
            auto* pane = new QLabel(indicator, bar);
            pane->setObjectName(indicator);
            bar->addPermanentWidget(pane);
        }
    }
}

// The container decides the control as much as the id does: STAMP_TOOL gives a tool button in a
// toolbar but a gallery in a menu. Null means that this frame has no control of its own for the
// pair.
QWidget* CTIFFFrame::createBarControl(unsigned id, QWidget* container) {
    using namespace fax::cmdid;
    auto* bar = qobject_cast<QToolBar*>(container);
    if (id == PAGE_RANGE && bar) {
        auto* holder = new QWidget(bar);
        // Its own width only: the bar's spare width would open a gap after the caption.
        holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(2, 0, 2, 0);
        row->addWidget(new QLabel(resString(fax::strid::PAGE_RANGE_CAPTION), holder));
        // The edit has no document yet; the PAGE_RANGE update handler hands it over, and does so
        // again on every update so that the edit follows the active document.
        m_pageEdit = new CPageEdit(holder);
        row->addWidget(m_pageEdit);
        return holder;
    }
    const bool toolButton = id == STAMP_TOOL || id == TEXT_STAMP_TOOL || id == SIGNATURE_TOOL;
    if (toolButton && bar) {
        auto* button = new QToolButton(bar);
        // Sharing the command's action gives the button its text, icon, enabled and checked state,
        // so updating the action updates the button.
        button->setDefaultAction(commandAction(id));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return button;
    }
    const char* category = stampCategory(id);
    if (!category || !qobject_cast<QMenu*>(container))
        return nullptr;
    // A replaced root must end in a slash, since the category is appended directly: "/tmp/s/" with
    // "hand" gives "/tmp/s/hand/".
    const std::string root =
        stampRoot.empty() ? CFaxAppUtils::getLocalDataDir() + "person/Stamp/" : stampRoot;
    auto* gallery = new CControlBarStampManage(root + category + "/", container);
    gallery->setObjectName(QString("gallery-") + category);
    connect(gallery, &CControlBarStampManage::stampPicked, this, &CTIFFFrame::pickStamp);
    return gallery;
}

void CTIFFFrame::pickStamp(const QString& path) {
    // The pick is dropped unless a target answers for PICK_STAMP and leaves it enabled, so a
    // gallery cannot get past a disabled command.
    CCmdUI ui(fax::cmdid::PICK_STAMP);
    if (!OnCmdMsg(fax::cmdid::PICK_STAMP, &ui) || !ui.m_enabled)
        return;
    if (auto* document = dynamic_cast<CTIFFDocument*>(GetActiveDocument())) {
        document->onStampPicked(path.toStdString());
        updateCommandUI();
    }
}

void CTIFFFrame::registerCommands() {
    using namespace fax::cmdid;
    // isHidden reports the pane's own hidden state, whereas isVisible is also false while the
    // whole frame is not shown; the toggle and its check mark therefore agree before the window
    // appears.
    onCommand(THUMBNAIL_PANE, [this] {
        if (m_listView)
            m_listView->setVisible(m_listView->isHidden());
    });
    onUpdate(THUMBNAIL_PANE, [this](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(m_listView && !m_listView->isHidden());
    });
    onUpdate(PAGE_RANGE, [this](CCmdUI& ui) {
        if (m_pageEdit)
            m_pageEdit->setDocument(dynamic_cast<CTIFFDocument*>(GetActiveDocument()));
        ui.Enable(true);
    });
    // Source and dialog are made together on the first scan and then kept. The dialog gets this
    // frame as its scanner, and selectSource and acquire return false until the source exists.
    onCommand(SCAN_PAGES, [this] {
        if (!m_scanDialog) {
            m_source = std::make_unique<CSaneSource>(
                this, [this](const QImage& page, int dpi) { onScannedImage(page, dpi); });
            m_scanDialog = std::make_unique<CScanDialog>(this);
            m_scanDialog->scanner = this;
        }
        m_scanDialog->show();
    });
    onUpdate(SCAN_PAGES, [](CCmdUI& ui) { ui.Enable(true); });
    // Save writes to the document's file (asking for one when it has none); Save As always
    // asks. Neither changes the document's name.
    onCommand(FILE_SAVE, [this] {
        if (auto* document = dynamic_cast<CTIFFDocument*>(GetActiveDocument()))
            (void)document->DoSave(document->GetPathName(), true);  // the page set reports
    });
    onCommand(FILE_SAVE_AS, [this] {
        if (auto* document = dynamic_cast<CTIFFDocument*>(GetActiveDocument()))
            (void)document->DoSave({}, true);  // the page set reports failures
    });
    for (unsigned id : {FILE_SAVE, FILE_SAVE_AS})
        onUpdate(id, [this](CCmdUI& ui) {
            ui.Enable(dynamic_cast<CTIFFDocument*>(GetActiveDocument()) != nullptr);
        });
    onCommand(FILE_CLOSE, [this] { close(); });
    onUpdate(FILE_CLOSE, [](CCmdUI& ui) { ui.Enable(true); });
}

bool CTIFFFrame::selectSource() {
    return m_source && m_source->chooseDevice(this);
}

bool CTIFFFrame::acquire() {
    // Without a chosen scanner the first one listed scans, without asking.
    return m_source && m_source->acquireWithDefault();
}

void CTIFFFrame::onScannedImage(const QImage& image, int dpi) {
    auto* document = dynamic_cast<CTIFFDocument*>(GetActiveDocument());
    if (!document)
        return;
    CTIFFPageSet* pages = document->getPageSet();
    // A null or invalid image adds no page, but the views still get the redraw hint.
    if (!image.isNull()) {
        auto page = std::make_unique<CxImage>(image, dpi, dpi, CXIMAGE_FORMAT_TIF);
        if (page->IsValid())
            pages->insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(std::move(page)),
                              pages->getCurrentPage(), false);
    }
    // The cast matters: CTIFFListView::isOwnPageSet looks for a CObject pointer in the hint and
    // ignores a redraw that does not carry its own page set.
    document->UpdateAllViews(nullptr, PAGE_HINT_REDRAW, static_cast<CObject*>(pages));
}
