/*
 * Builds the stamp library window around a tree and an editing view that share one document, and
 * connects the scanner to that document. Commands go through the view, the tree and then the frame
 * until one of them handles the command. Scanned pages arrive in onScannedImage and are handed on
 * as new stamps. Closing asks about unsaved work before it stops a scan and stores the layout,
 * which OnCreateClient restores the next time.
 */
#include "desk/viewer/stamps/stampmanageframe.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "desk/framework/appprofile.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/stamps/stampmanagedoc.h"
#include "desk/viewer/stamps/stampmanageview.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// Starting sizes in pixels; a stored splitter layout replaces the two pane widths.
constexpr int kTreeWidth = 160;
constexpr int kViewWidth = 440;
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 560;

}  // namespace

CStampManageFrame::CStampManageFrame(QWidget* parent)
    : CFrameWnd(fax::menuid::STAMP_FRAME, parent) {
    using namespace fax::cmdid;
    // The resource string has several parts separated by line breaks, and the first one is the
    // title: "A\nB" gives "A".
    setWindowTitle(resString(fax::strid::STAMP_LIBRARY_DOCUMENT).section('\n', 0, 0));
    resize(kFrameWidth, kFrameHeight);
    // Source and dialog are made together on the first scan command and then reused, so an
    // existing dialog implies a source for selectSource and acquire to work with.
    onCommand(SCAN_STAMP, [this] {
        if (!m_scanDialog) {
            m_source = std::make_unique<CSaneSource>(
                this, [this](const QImage& page, int dpi) { onScannedImage(page, dpi); });
            m_scanDialog = std::make_unique<CScanDialog>(this);
            m_scanDialog->scanner = this;
        }
        m_scanDialog->show();
    });
    onCommand(FILE_CLOSE, [this] { close(); });
}

CStampManageFrame::~CStampManageFrame() {
    // The scan ends, and its thread is joined, before the views go.
    m_source.reset();
}

bool CStampManageFrame::OnCreateClient(CCreateContext& context) {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName("stampSplitter");
    m_tree = new CStampManageTreeView(m_splitter);
    m_view = new CStampManageView(m_splitter);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_view);
    // Index 1 is the editing view, added second, so extra window width goes to it and the tree
    // keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, kViewWidth});
    m_tree->attachDocument(context.document);
    m_view->attachDocument(context.document);
    setCentralWidget(m_splitter);
    SetActiveView(m_view);

    buildMenuBar(fax::menuid::STAMP_FRAME);
    if (QToolBar* bar = addToolBarResource(fax::toolbarid::STAMP_LIBRARY, "toolbar", false)) {
        bar->setIconSize(QSize(16, 16));
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    // Status texts and tooltips of every command the bars offer.
    QList<QAction*> actions = menuBar()->actions();
    if (QToolBar* bar = findChild<QToolBar*>("toolbar"))
        actions += bar->actions();
    // The list grows while it is walked, as a menu appends its own actions and nested menus are
    // reached later. With two menus of three commands each it grows from 2 to 8. An index stays
    // valid through this, where an iterator would not.
    for (int i = 0; i < actions.size(); ++i) {
        if (QMenu* menu = actions[i]->menu())
            actions += menu->actions();
        else if (!actions[i]->isSeparator())
            setCommandTips(actions[i], actions[i]->data().toUInt());
    }
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(indicator, statusBar());
        pane->setObjectName(indicator);
        statusBar()->addPermanentWidget(pane);
    }
    // Qt matches saved toolbar state to existing bars by object name, so this has to follow the
    // creation of the toolbar.
    if (const QByteArray bars = CAppProfile::getBytes(kProfileSection, kBarsEntry); !bars.isEmpty())
        restoreState(bars);
    if (const QByteArray layout = CAppProfile::getBytes(kProfileSection, kLayoutEntry);
        !layout.isEmpty())
        m_splitter->restoreState(layout);
    return true;
}

// The first pane to handle a command ends the search, so an id known to both view and tree goes to
// the view. The pointers are null until OnCreateClient has run.
bool CStampManageFrame::OnCmdMsg(unsigned id, CCmdUI* ui) {
    // The editing view, then the tree (with the document), then the frame, whichever pane has
    // the focus.
    if (m_view && m_view->OnCmdMsg(id, ui))
        return true;
    if (m_tree && m_tree->OnCmdMsg(id, ui))
        return true;
    return CFrameWnd::OnCmdMsg(id, ui);
}

void CStampManageFrame::closeEvent(QCloseEvent* event) {
    // A refused close returns before anything is stopped or stored, so a running scan goes on.
    if (auto* document = dynamic_cast<CStampManageDoc*>(GetActiveDocument());
        document && !document->CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    if (m_source)
        m_source->cancel();
    saveLayout();
    CFrameWnd::closeEvent(event);
}

void CStampManageFrame::saveLayout() {
    // A layout that cannot be kept is nothing to tell the user.
    static_cast<void>(CAppProfile::writeBytes(kProfileSection, kBarsEntry, saveState()));
    if (m_splitter)
        static_cast<void>(
            CAppProfile::writeBytes(kProfileSection, kLayoutEntry, m_splitter->saveState()));
}

// Both scanner calls return false until the first scan command has made the source.
bool CStampManageFrame::selectSource() {
    return m_source && m_source->chooseDevice(this);
}

bool CStampManageFrame::acquire() {
    // Without a chosen scanner the first one listed scans, without asking.
    return m_source && m_source->acquireWithDefault();
}

void CStampManageFrame::onScannedImage(const QImage& image, int dpi) {
    auto* document = dynamic_cast<CStampManageDoc*>(GetActiveDocument());
    // A page that arrives with no entry selected is dropped, since there is no folder to name it
    // in.
    if (!document || !document->selectedEntry())
        return;
    std::unique_ptr<CxImage> picture;
    // A null scan image is passed on as a null picture.
    if (!image.isNull())
        picture = std::make_unique<CxImage>(image, dpi, dpi, CXIMAGE_FORMAT_GIF);
    document->nameNewStamp(std::move(picture));
}

// ---- template and links

std::unique_ptr<CDocTemplate> makeStampTemplate() {
    return std::make_unique<CDocTemplate>(
        fax::menuid::STAMP_FRAME, CDocTemplate::SINGLE, [] { return new CStampManageDoc; },
        [] { return new CStampManageFrame; }, nullptr);
}

void openStampLibrary(CDocTemplate* stampTemplate) {
    if (!stampTemplate)
        return;
    // An open library is raised instead of opened again. A document without views also returns
    // here, so a second one is not made.
    if (!stampTemplate->GetDocuments().empty()) {
        CDocument* document = stampTemplate->GetDocuments().front();
        if (!document->GetViews().empty()) {
            QWidget* frame = document->GetViews().front()->window();
            frame->show();
            frame->raise();
            frame->activateWindow();
        }
        return;
    }
    (void)stampTemplate->OpenDocumentFile(true);  // nothing to report: no file is opened
}

void LinkStampLibrary(std::function<CDocTemplate*()> stampTemplate) {
    FaxWindowLinks& links = faxWindowLinks();
    links.stampTemplate = [] { return makeStampTemplate(); };
    // The template is asked for at each opening, not when linking, so it may be created later. An
    // empty function or a null template makes the command do nothing.
    links.stampLibrary = [stampTemplate = std::move(stampTemplate)](QWidget*) {
        openStampLibrary(stampTemplate ? stampTemplate() : nullptr);
    };
}
