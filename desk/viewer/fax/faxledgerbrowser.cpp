/*
 * Runs a window on one archive file, with a record list above the page panes. OpenArchiveBrowser
 * creates the document and frame, then openLedger reads the archive root and announces its first
 * folder with HINT_SELECTION. The list view binds that folder and builds its rows; selecting or
 * double-clicking a row asks the document for the pages. The document takes them out in a
 * background task and passes the resulting path to the page document or to an editor. Rows and
 * tasks depend on the root, so they must end before it does.
 */
#include "desk/viewer/fax/faxledgerbrowser.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>

#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/viewhints.h"
#include "desk/framework/windowlinks.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "desk/lists/faxrecord.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxopeners.h"
#include "desk/viewer/fax/ledger/faxledgerhelper.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"

namespace {

// Starting heights of the list and the page panes. QSplitter fits them to the space there is, so
// they act as a ratio of 1 to 2.
constexpr int kListHeight = 200;
constexpr int kPagesHeight = 400;

// The folder commands and the archive folder type each shows.
struct FolderCommand {
    unsigned id;
    int type;
};
// The list view's constructor registers one command and one check mark for each entry, so a new
// folder command is added here.
constexpr FolderCommand kFolderCommands[] = {
    {fax::cmdid::ARCHIVE_RECEIVED, IFaxFolder::TYPE_ARCHIVE_RECEIVED},
    {fax::cmdid::ARCHIVE_OUTBOX, IFaxFolder::TYPE_ARCHIVE_OUTBOX},
    {fax::cmdid::ARCHIVE_DONE, IFaxFolder::TYPE_ARCHIVE_DONE},
    {fax::cmdid::ARCHIVE_LOG, IFaxFolder::TYPE_ARCHIVE_LOG},
};

bool isArchiveRecord(IFaxFile* record) {
    return record && record->isFolderCategory(IFaxFolder::CATGORY_ARCHIVE);
}

struct BrowserLinks {
    std::function<CDocTemplate*()> browserTemplate;
};

// A static inside the function is built on first use, so the links can be set at any point of
// start-up.
BrowserLinks& browserLinks() {
    static BrowserLinks links;
    return links;
}

}  // namespace

// ---- document

CFaxLedgerDocument::CFaxLedgerDocument()
    : m_fileDocument(std::make_shared<CFaxFileDocument>()),
      m_showing(std::make_unique<CWorkTask>()),
      m_opening(std::make_unique<CWorkTask>()) {}

// The tasks' work was made with the root, so they are stopped and destroyed while it still exists.
// The root is released last.
CFaxLedgerDocument::~CFaxLedgerDocument() {
    stopFetching();
    m_showing.reset();
    m_opening.reset();
    // The list's rows hold records of the archive's folders: they go first.
    for (CView* view : GetViews())
        if (auto* list = dynamic_cast<CFaxCustomReportView*>(view))
            list->setFolder(nullptr);
    m_root.reset();
}

void CFaxLedgerDocument::openLedger(const std::string& path) {
    m_root.reset(FaxLedgerHelper::getFaxLedger(path));
    if (!m_root)
        ShowLastFaxError();
    // Also sent when the archive could not be read, with a null folder, which the list does not
    // bind. Child 0 is the received folder.
    UpdateAllViews(nullptr, HINT_SELECTION, m_root ? m_root->getChild(0) : nullptr);
}

// The root's children follow the order of the archive types, so the type minus the first one is
// the child index: type 25 gives 25 - 23 = 2. A type outside the range changes no list, but the
// fetching still stops and the panes are still emptied.
void CFaxLedgerDocument::selectFolder(int folderType) {
    if (m_root && folderType >= IFaxFolder::TYPE_ARCHIVE_RECEIVED &&
        folderType <= IFaxFolder::TYPE_ARCHIVE_LOG)
        UpdateAllViews(nullptr, HINT_SELECTION,
                       m_root->getChild(static_cast<unsigned>(folderType) -
                                        IFaxFolder::TYPE_ARCHIVE_RECEIVED));
    // The rows a pending opening points into may be gone, and the panes stay empty.
    stopFetching();
    m_fileDocument->loadPages(std::string());
}

void CFaxLedgerDocument::stopFetching() {
    m_showing->stop();
    m_opening->stop();
}

// Only the function returned by pageFileWork runs in the task; the record is checked here first. A
// null record, one from outside an archive or one without work leaves the panes as they are.
void CFaxLedgerDocument::showFax(IFaxFile* record) {
    std::function<std::string()> work =
        isArchiveRecord(record) ? FaxLedgerHelper::pageFileWork(m_root.get(), record) : nullptr;
    if (!work)
        return;
    CFaxFileDocument* pages = m_fileDocument.get();
    m_showing->start([work](std::stop_token) { return work(); }, CWorkReceiver(m_fileDocument),
                     [pages](const std::string& path) {
                         // An empty path means that no page file was had. It must not reach
                         // loadPages, which would empty the panes.
                         if (!path.empty())
                             pages->loadPages(path);
                     });
}

void CFaxLedgerDocument::openFaxInEditor(IFaxFile* record) {
    std::function<std::string()> work =
        isArchiveRecord(record) ? FaxLedgerHelper::pageFileWork(m_root.get(), record) : nullptr;
    // Without an editor to open, taking the pages out would be wasted work.
    if (!work || !faxWindowLinks().openFaxFileEditor)
        return;
    // The record is captured as a plain pointer owned by its row. This holds because selectFolder
    // and the destructor stop the task when the rows go.
    m_opening->start([work](std::stop_token) { return work(); }, CWorkReceiver(m_fileDocument),
                     [record](const std::string& path) {
                         // The link is read again because it may have changed while the pages were
                         // taken out.
                         const auto& open = faxWindowLinks().openFaxFileEditor;
                         if (open && !path.empty())
                             open(nullptr, record, QString::fromStdString(path), false);
                     });
}

// ---- frame

CFaxLedgerFrame::CFaxLedgerFrame(QWidget* parent) : CTIFFFrame(kFeatures, parent) {}

// Left to Qt, the central widget would be deleted in the base destructor, after the frame had
// already dropped its share of the page document.
CFaxLedgerFrame::~CFaxLedgerFrame() {
    // The views go before the page document they show.
    delete takeCentralWidget();
    m_pageDocument.reset();
}

bool CFaxLedgerFrame::OnCreateClient(CCreateContext& context) {
    auto* document = dynamic_cast<CFaxLedgerDocument*>(context.document);
    if (!document)
        return false;
    // The frame holds its own share, so the page document outlives the panes even if the browser
    // document goes first.
    m_pageDocument = document->shareFileDocument();
    // The page frame's thumbnails and page view, on the page document.
    CCreateContext pages = context;
    // The base class builds its panes on whatever document the context names, so a copy of the
    // context is pointed at the page document and the caller's stays unchanged.
    pages.document = m_pageDocument.get();
    if (!CTIFFFrame::OnCreateClient(pages))
        return false;
    // Taking the panes out keeps them alive; setCentralWidget below would otherwise delete them as
    // the old central widget.
    QWidget* pagePanes = takeCentralWidget();

    m_rows = new QSplitter(Qt::Vertical, this);
    m_rows->setObjectName("ledgerRows");
    m_reportView = new CFaxLedgerReportView(m_rows);
    m_reportView->attachDocument(document);
    m_rows->addWidget(m_reportView);
    m_rows->addWidget(pagePanes);
    m_rows->setSizes({kListHeight, kPagesHeight});
    setCentralWidget(m_rows);
    SetActiveView(m_reportView);

    // The menu bar and the Folder bar, with the View bar right of it.
    buildMenuBar(fax::menuid::ARCHIVE_FRAME);
    QToolBar* folders = addToolBarResource(fax::toolbarid::ARCHIVE_FOLDERS, "Folder", true);
    if (!folders)
        return false;
    if (auto* view = findChild<QToolBar*>("View")) {
        // Adding the bars again in this order puts the Folder bar first. removeToolBar also hides
        // the bar, hence the show call.
        removeToolBar(view);
        addToolBar(Qt::TopToolBarArea, folders);
        addToolBar(Qt::TopToolBarArea, view);
        view->show();
    }
    m_reportView->OnInitialUpdate();
    return true;
}

bool CFaxLedgerFrame::OnCmdMsg(unsigned id, CCmdUI* ui) {
    if (m_reportView && m_reportView->OnCmdMsg(id, ui))
        return true;
    // The base class is run with the page view active, so that commands reach the pages even when
    // the list has the focus. The former active view is put back whether or not the command was
    // handled.
    CView* active = GetActiveView();
    if (CView* pages = pageView())
        SetActiveView(pages);
    const bool handled = CTIFFFrame::OnCmdMsg(id, ui);
    SetActiveView(active);
    return handled;
}

// Hands the present heights and minimums to m_layout together with the folder type, and applies
// what it answers. No answer means that the rows stay as they are.
void CFaxLedgerFrame::layoutRows() {
    if (!m_rows || m_rows->count() != 2)
        return;
    const QList<int> sizes = m_rows->sizes();
    LedgerRowSizes now;
    for (int i = 0; i < 2; ++i) {
        now.ideal[i] = sizes.value(i);
        now.minimum[i] = m_rows->widget(i)->minimumHeight();
    }
    const std::optional<LedgerRowSizes> next = m_layout.layout(m_folderType, now);
    if (!next)
        return;
    // The minimums go first because QSplitter keeps to them when it sets the sizes; an old minimum
    // could otherwise distort the new heights.
    for (int i = 0; i < 2; ++i)
        m_rows->widget(i)->setMinimumHeight(next->minimum[i]);
    m_rows->setSizes({next->ideal[0], next->ideal[1]});
}

void CFaxLedgerFrame::resizeEvent(QResizeEvent* event) {
    CTIFFFrame::resizeEvent(event);
    // From the second size on, so that the log keeps the whole height.
    if (m_rows && ++m_sizeCount >= 2)
        layoutRows();
}

void CFaxLedgerFrame::closeEvent(QCloseEvent* event) {
    // Asked before anything changes, so a refusal leaves the window and its active view as they
    // were.
    if (m_pageDocument && !m_pageDocument->CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    // The browser document closes with the window, whichever pane was active.
    if (m_reportView)
        SetActiveView(m_reportView);
    CTIFFFrame::closeEvent(event);
}

// ---- list

CFaxLedgerReportView::CFaxLedgerReportView(QWidget* parent) : CFaxCustomReportView(parent) {
    // This is the selection model the tree has now. Giving the tree another model later would
    // replace it, and this handler would no longer be called.
    connect(tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onSelectionChanged(); });
    connect(tree(), &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { onDoubleClicked(index); });
    for (const FolderCommand& command : kFolderCommands) {
        const int type = command.type;
        onCommand(command.id, [this, type] {
            if (CFaxLedgerDocument* document = ledger())
                document->selectFolder(type);
        });
        onUpdate(command.id, [this, type](CCmdUI& ui) {
            ui.Enable();
            // The check mark follows the folder actually bound, not the last button pressed, so it
            // stays right when a folder could not be shown.
            ui.SetCheck(getFolder() && getFolder()->getType() == type);
        });
    }
}

CFaxLedgerDocument* CFaxLedgerReportView::ledger() const {
    return dynamic_cast<CFaxLedgerDocument*>(GetDocument());
}

// Log rows carry no fax file, so selection and double click use this to leave them alone.
bool CFaxLedgerReportView::showsLog() const {
    return getFolder() && getFolder()->getType() == IFaxFolder::TYPE_ARCHIVE_LOG;
}

// The folder is bound before the base class sees the hint. A null folder or one outside an archive
// is not bound, but the base class still gets every hint.
void CFaxLedgerReportView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    if (hint == HINT_SELECTION)
        if (IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
            folder && *folder && (*folder)->isCatgory(IFaxFolder::CATGORY_ARCHIVE))
            setFolder(*folder);
    CFaxCustomReportView::OnUpdate(sender, hint, object);
}

// Needs a bound folder, as the pointer is used unchecked. The outbox and done folders share the
// sending columns.
void CFaxLedgerReportView::addColumns() {
    IFaxFolder* folder = getFolder();
    switch (folder->getType()) {
        case IFaxFolder::TYPE_ARCHIVE_RECEIVED:
            CFaxFileRecord::addInboxColumns(columns(), folder);
            break;
        case IFaxFolder::TYPE_ARCHIVE_OUTBOX:
        case IFaxFolder::TYPE_ARCHIVE_DONE:
            CFaxFileRecord::addSendColumns(columns());
            break;
        case IFaxFolder::TYPE_ARCHIVE_LOG:
            CFaxLogRecord::addColumns(columns());
            break;
        default:
            break;
    }
}

// Log folders give text lines, the others give fax records, and both end as rows in one vector
// that is handed to the model. Like addColumns, it needs a bound folder.
void CFaxLedgerReportView::fillRecords() {
    IFaxFolder* folder = getFolder();
    const int type = folder->getType();
    std::vector<std::unique_ptr<CFaxRecord>> rows;
    if (type == IFaxFolder::TYPE_ARCHIVE_LOG) {
        std::vector<FaxFileHelper::LOG_DATA> lines;
        if (!ReadFolderLog(folder, &lines))
            ShowLastFaxError();
        else
            for (FaxFileHelper::LOG_DATA& line : lines)
                rows.push_back(std::make_unique<CFaxLogRecord>(line));
    } else {
        OwnedFaxFiles records;
        // A listing that fails lists nothing; its reason stands in the empty list.
        if (!GetFolderFiles(folder, "", &records))
            showFillFailure(FaxErrorHelper::getErrorMessage());
        for (std::unique_ptr<IFaxFile>& record : records) {
            // Ownership leaves the vector here. A created row takes the record over; if no row is
            // made, the record is deleted below, so it is neither leaked nor freed twice.
            IFaxFile* file = record.release();
            if (CFaxFileRecord* row = CFaxFileRecord::createRecord(file))
                rows.emplace_back(row);  // the row holds the record now
            else
                delete file;
        }
    }
    model()->appendRecords(std::move(rows));
    repopulate();
    if (auto* frame = dynamic_cast<CFaxLedgerFrame*>(GetParentFrame())) {
        // The type must be set before layoutRows, which reads it to choose the heights.
        frame->setFolderType(type);
        frame->layoutRows();
    }
}

void CFaxLedgerReportView::onSelectionChanged() {
    CFaxLedgerDocument* document = ledger();
    if (!document || showsLog())
        return;
    const std::vector<QModelIndex> rows = selectedRows();
    // With no row, several rows or a group row selected, the pages shown last stay in place.
    if (rows.size() != 1 || selectionHasGroupRow())
        return;
    if (auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(rows.front())))
        document->showFax(row->getFile());
}

void CFaxLedgerReportView::onDoubleClicked(const QModelIndex& index) {
    CFaxLedgerDocument* document = ledger();
    if (!document || showsLog() || !index.isValid() || model()->isGroupRow(index))
        return;
    auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index));
    // The record's action bits decide whether it may be opened; without FILE_OPEN the double click
    // does nothing.
    if (row && row->getFile() && (row->getFile()->getAction() & IFaxFolder::FILE_OPEN))
        document->openFaxInEditor(row->getFile());
}

// ---- opening

std::unique_ptr<CDocTemplate> MakeArchiveBrowserTemplate() {
    return std::make_unique<CDocTemplate>(
        fax::menuid::ARCHIVE_FRAME, CDocTemplate::MULTIPLE, [] { return new CFaxLedgerDocument; },
        [] { return new CFaxLedgerFrame; }, nullptr);
}

// Does nothing without a template or when the new document is not an archive browser document.
void OpenArchiveBrowser(CDocTemplate* browserTemplate, const std::string& path) {
    auto* document = browserTemplate
                         ? dynamic_cast<CFaxLedgerDocument*>(browserTemplate->CreateNewDocument())
                         : nullptr;
    if (!document)
        return;
    CFrameWnd* frame = browserTemplate->CreateNewFrame(document);
    if (!frame) {
        // No frame has taken the document over, so it is deleted here.
        delete document;
        return;
    }
    SizePageWindow(frame);
    browserTemplate->InitialUpdateFrame(frame, document, true);
    // Comes after the frame's initial update because openLedger reaches the list only through the
    // document's views, which must exist by then.
    document->openLedger(path);
    // The title is the file name without its folder, so "store/old.dat" gives "old.dat". It is set
    // even if the archive could not be read.
    document->m_title = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    frame->setWindowTitle(QString::fromStdString(document->m_title));
}

void LinkArchiveBrowser(std::function<CDocTemplate*()> browserTemplate) {
    browserLinks().browserTemplate = std::move(browserTemplate);
    FaxWindowLinks& links = faxWindowLinks();
    links.archiveBrowserTemplate = [] { return MakeArchiveBrowserTemplate(); };
    links.openArchiveBrowser = [](const QString& path) {
        // The template is asked for at each opening, not when linking, so it may be created later.
        // Without one, opening an archive does nothing.
        const auto& browser = browserLinks().browserTemplate;
        OpenArchiveBrowser(browser ? browser() : nullptr, path.toStdString());
    };
}
