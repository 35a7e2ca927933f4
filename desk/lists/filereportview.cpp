/*
 * Fills a list with the fax records of one folder and carries out the commands, drags and hints
 * that act on its rows. A refill runs from fillRecords through onListed and addBatch to
 * finishFill; server folders are listed on a worker task, others in place. m_generation ties these
 * steps together: a refill or a stop raises it, and results with an older number are dropped. The
 * rows own the records, so raw pointers in the cached selection and the drag list hold only until
 * the rows are replaced.
 */
#include "desk/lists/filereportview.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/framework/deskdocument.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/shellstatuslistener.h"
#include "desk/framework/viewframe.h"
#include "desk/framework/viewhints.h"
#include "desk/framework/windowlinks.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "desk/lists/faxlistcommands.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/listfolderchooser.h"
#include "desk/lists/localpasswordgate.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "vault/localfilefolder.h"

using namespace faxlist;

namespace {

// The record the local store keeps the access password in; never listed.
constexpr const char* kPasswordRecord = "pwd";

// Relies on the local record types being numbered without a gap from inbox to archive; a type
// added between them counts as local too.
bool isLocalRecordFolder(int type) {
    return type >= IFaxFolder::TYPE_LOCAL_INBOX && type <= IFaxFolder::TYPE_LOCAL_ARCHIVE;
}

// Null without a config factory; runFileAction then falls back to fixed defaults.
IFaxOptionConfig* listOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

// Texts of the commands as popup 1 of the list menu holds them.
std::string commandText(unsigned id) {
    // Parsed on the first call and kept for the process. A menu that does not parse or has no
    // second popup gives no entries, and commandText then returns an empty string for its ids.
    static const std::vector<MenuEntry> popup = [] {
        std::vector<MenuEntry> entries;
        std::string error;
        parseMenu(fax::platform::loadResource("MENU", fax::menuid::CONTEXT), entries, error);
        // Counts popups from 0, so seen++ == 1 picks the second one; plain items between popups do
        // not count, as the kind is tested first.
        int seen = 0;
        for (const MenuEntry& e : entries)
            if (e.kind == MenuEntry::POPUP && seen++ == 1)
                return e.children;
        return std::vector<MenuEntry>{};
    }();
    for (const MenuEntry& e : popup)
        if (e.kind == MenuEntry::ITEM && e.id == id)
            return e.text;
    return {};
}

}  // namespace

// What a listing hands to onListed. The error fields are filled by the worker task alone; a
// listing made in place leaves them empty.
struct CFaxFileReportView::Listing {
    OwnedFaxFiles records;
    bool ok = false;
    long errorCode = 0;
    std::string error;
};

// Returned by reference, so a function stored through it takes effect for the move and copy
// commands of lists that already exist.
std::function<IFaxFolder*(int)>& CFaxFileReportView::folderChooser() {
    return listFolderChooser();
}

CFaxFileReportView::CFaxFileReportView(QWidget* parent) : CFaxCustomReportView(parent) {
    registerCommands();
    // A tree view gets a new selection model whenever its model is set, so the model must be in
    // place before this connection is made. The cache is dropped before the selection is reported.
    connect(tree()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        forgetSelection();
        reportSelection();
    });
    // Rows made, remade or rebuilt: the selection is worked out again when next asked.
    QAbstractItemModel* rows = model();
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { forgetSelection(); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { forgetSelection(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { forgetSelection(); });
    connect(rows, &QAbstractItemModel::dataChanged, this, [this] { forgetSelection(); });
    // The action bit is checked on the clicked record itself, not on the selection. An index
    // without a fax row behind it is ignored.
    connect(tree(), &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index));
        if (row && (row->getFile()->getAction() & IFaxFolder::FILE_OPEN))
            routeCommand(fax::cmdid::OPEN);
    });
    // The viewport gets the mouse events of a drag, the tree itself the Escape key that ends it;
    // eventFilter tells them apart by the watched object.
    tree()->viewport()->installEventFilter(this);
    tree()->installEventFilter(this);
}

// Gives back what outlives the view: the find bar, the mouse grab and the override cursor. The
// navigator documents are told last that there is no folder any more.
CFaxFileReportView::~CFaxFileReportView() {
    giveBackFindBar();
    cancelDrag();
    // All are asked first: none is joined while another still holds its connection.
    for (const std::unique_ptr<CWorkTask>& listing : m_listings)
        listing->stop();
    m_listings.clear();
    for (INavigatorDoc* doc : m_docs)
        doc->clearFolder();
}

// Besides choosing the columns, this tells the navigator documents which folder the list now
// shows.
void CFaxFileReportView::addColumns() {
    for (INavigatorDoc* doc : m_docs)
        doc->setFolder(getFolder());
    CFaxFileRecord::addColumnsFor(columns(), getFolder());
}

// Remembers file names rather than record pointers, because the records are freed with their rows
// in the refill. finishFill looks the names up again; for a folder of another type nothing is
// kept.
void CFaxFileReportView::keepSelection(bool sameType) {
    m_kept.clear();
    if (!sameType)
        return;
    for (IFaxFile* record : selectedRecords())
        m_kept.push_back(record->getLocalFileName());
}

// Raising the generation is what ends a running fill: a batch timer or worker result still on its
// way finds a newer number and returns. Unlike finishFill, this does not emit filled.
void CFaxFileReportView::stopFill() {
    ++m_generation;
    cancelDrag();
    m_pending.clear();
    m_next = 0;
    m_kept.clear();
    m_filling = false;
}

// Starts a refill for the current folder, which must not be null. Each way out ends in finishFill
// unless a later refill or a stop overtakes this one.
void CFaxFileReportView::fillRecords() {
    IFaxFolder* folder = getFolder();
    const unsigned generation = ++m_generation;
    // The rows the drag took its records from are gone.
    cancelDrag();
    m_pending.clear();
    m_next = 0;
    m_filling = true;
    // A refused password still finishes the fill, so the list ends up empty instead of staying in
    // the filling state.
    if (isLocalRecordFolder(folder->getType()) && !unlockLocalFolders()) {
        const std::vector<std::string>& words = reportWords(fax::strid::PASSWORD_ERRORS);
        message(words.empty() ? std::string() : words.front());
        finishFill();
        return;
    }
    if (folder->isCatgory(IFaxFolder::CATGORY_SERVER)) {
        // The server link may wait on the network: the listing runs beside the window.
        std::erase_if(m_listings, [](const std::unique_ptr<CWorkTask>& t) { return t->done(); });
        // Earlier tasks still at work stay in the list beside the new one, since dropping them
        // would mean waiting for them here. Their results are turned away by the generation check.
        m_listings.push_back(std::make_unique<CWorkTask>());
        m_listings.back()->start(
            [folder](std::stop_token) {
                Listing listing;
                listing.ok = GetFolderFiles(folder, "", &listing.records) != 0;
                if (!listing.ok) {
                    // The error is read in the worker right after the failure and travels with the
                    // listing; onListed then sets it again where it is shown.
                    listing.errorCode = FaxErrorHelper::getErrNum();
                    listing.error = FaxErrorHelper::getErrorMessage();
                }
                return listing;
            },
            this, [this, generation](Listing listing) { onListed(generation, listing); });
        return;
    }
    // Without a worker onListed runs before fillRecords returns, so the first batch of rows is
    // already in the model by then.
    Listing listing;
    listing.ok = GetFolderFiles(folder, "", &listing.records) != 0;
    onListed(generation, listing);
}

// Takes the result of either kind of listing. A failed one is reported and still goes through
// finishFill; a good one becomes m_pending and is turned into rows batch by batch.
void CFaxFileReportView::onListed(unsigned generation, Listing& listing) {
    if (generation != m_generation)
        return;  // a later refill has begun; the listing's records go with it
    if (!listing.ok) {
        // An empty text means there is nothing to carry over, as with a listing made in place,
        // whose error is read directly below.
        if (!listing.error.empty())
            FaxErrorHelper::setException(listing.errorCode, listing.error, "");
        // Read before ShowLastFaxError, so that the text given to showFillFailure does not depend
        // on what showing the error leaves behind.
        const std::string reason = FaxErrorHelper::getErrorMessage();
        ShowLastFaxError();
        finishFill();
        showFillFailure(reason);
        return;
    }
    m_pending = std::move(listing.records);
    m_next = 0;
    addBatch(generation);
}

// Turns at most kBatch records into rows, then lets the event loop run before the next batch,
// which keeps the window responsive. If kBatch were 100, 250 records would go in as 100, 100 and
// 50. An empty listing passes straight on to finishFill.
void CFaxFileReportView::addBatch(unsigned generation) {
    if (generation != m_generation)
        return;
    std::vector<std::unique_ptr<CFaxRecord>> rows;
    const std::size_t end = std::min(m_pending.size(), m_next + kBatch);
    rows.reserve(end - m_next);
    for (; m_next < end; ++m_next) {
        // Taken out of m_pending at once, so a record that gets no row is freed at the end of this
        // pass.
        std::unique_ptr<IFaxFile> record = std::move(m_pending[m_next]);
        if (record->getLocalFileName() == kPasswordRecord)
            continue;
        // A row takes its record over; a kind without a row goes with the listing.
        if (CFaxFileRecord* row = CFaxFileRecord::createRecord(record.get())) {
            rows.emplace_back(row);
            static_cast<void>(record.release());  // the row owns it now
        }
    }
    model()->appendRecords(std::move(rows));
    if (m_next < m_pending.size()) {
        // The generation goes with the timer: should a refill begin before it fires, m_pending and
        // m_next belong to that refill and this batch must not touch them.
        QTimer::singleShot(0, this, [this, generation] { addBatch(generation); });
        return;
    }
    m_pending.clear();
    finishFill();
}

// Ends a fill, whether it succeeded or failed: rebuilds the display, selects the kept records
// again, and reports the selection once.
void CFaxFileReportView::finishFill() {
    repopulate();
    QItemSelectionModel* selection = tree()->selectionModel();
    {
        // With signals blocked, selecting many rows does not preview the records one after
        // another. The view misses the change as well, hence the repaint requested after this
        // block.
        const QSignalBlocker block(selection);
        selection->clearSelection();
        std::size_t selected = 0;
        if (!m_kept.empty()) {
            for (const QModelIndex& index : model()->displayRows()) {
                auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index));
                if (!row || std::find(m_kept.begin(), m_kept.end(),
                                      row->getFile()->getLocalFileName()) == m_kept.end())
                    continue;
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                tree()->scrollTo(index);
                // Stops as soon as as many rows are selected as names were kept, which spares the
                // rest of a long list.
                if (++selected == m_kept.size())
                    break;
            }
        }
    }
    tree()->viewport()->update();
    m_filling = false;
    reportSelection();
    emit filled();
}

// One selected fax row is previewed; with no row, several rows or another kind of row the document
// gets null.
void CFaxFileReportView::reportSelection() {
    auto* document = dynamic_cast<IDeskDocument*>(GetDocument());
    if (!document)
        return;
    const auto rows = tree()->selectionModel()->selectedRows();
    CFaxFileRecord* row = nullptr;
    if (rows.size() == 1)
        row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(rows.front()));
    document->previewFile(row ? row->getFile() : nullptr);
}

// Returns a copy, which stays intact when forgetSelection clears the cache. The records in it
// still belong to the rows, so the pointers must not be used after a refill.
std::vector<IFaxFile*> CFaxFileReportView::selectedRecords() const {
    return selection();
}

// Works out the records and their common action mask together on the first request and keeps both
// until forgetSelection. The menu and toolbar updates ask for them once per command, so walking
// the selection each time would be costly.
const std::vector<IFaxFile*>& CFaxFileReportView::selection() const {
    if (!m_selectionKnown) {
        m_selection.clear();
        for (const QModelIndex& index : selectedRows())
            if (auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index)))
                m_selection.push_back(row->getFile());
        m_selectionMask = commonActionMask(m_selection);
        m_selectionKnown = true;
    }
    return m_selection;
}

unsigned CFaxFileReportView::selectionMask() const {
    // Called for its effect of bringing the mask up to date; the returned list is not needed.
    selection();
    return m_selectionMask;
}

// The old mask may stay, since selectionMask goes through selection() and works it out again. A
// reference obtained from selection() is empty after this.
void CFaxFileReportView::forgetSelection() {
    m_selectionKnown = false;
    m_selection.clear();
}

// Builds the menu from the actions that the selected records share; null when there is no command
// to offer. An id of 0 stands for a separator.
QMenu* CFaxFileReportView::buildContextMenu(QWidget* parent) {
    const std::vector<unsigned> commands = contextMenuCommands(selectionMask());
    if (!hasCommand(commands))
        return nullptr;
    auto* menu = new QMenu(parent);
    for (unsigned id : commands) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(commandText(id)));
        action->setData(id);
        // A command nothing carries out yet is shown disabled.
        CCmdUI ui(id);
        // The view is asked first and the parent frame only if the view does not handle the
        // command. An entry is enabled when one of them handles it and leaves it enabled.
        bool handled = OnCmdMsg(id, &ui);
        if (!handled)
            if (CFrameWnd* frame = GetParentFrame())
                handled = frame->OnCmdMsg(id, &ui);
        action->setEnabled(handled && ui.m_enabled);
    }
    return menu;
}

void CFaxFileReportView::showContextMenu(const QModelIndex&, const QPoint& globalPoint) {
    trackMenu(buildContextMenu(this), globalPoint);
}

void CFaxFileReportView::message(const std::string& text) {
    if (IFaxShell* shell = GetFaxShell())
        shell->showMessage(text.c_str(), 0, MB_OK | MB_ICONWARNING, 0);
    else
        QMessageBox::warning(this, QString(), QString::fromStdString(text));
}

// Anything but a yes, closing the box included, counts as a no.
bool CFaxFileReportView::confirm(const std::string& text) {
    if (IFaxShell* shell = GetFaxShell())
        return shell->showMessage(text.c_str(), 0, MB_YESNO | MB_ICONQUESTION, 0) == IDYES;
    return QMessageBox::question(this, QString(), QString::fromStdString(text)) == QMessageBox::Yes;
}

// Through the document the hint also reaches other views, which can refill if they show the same
// folder. Without a document the view sends the hint to itself.
void CFaxFileReportView::reload() {
    IFaxFolder* folder = getFolder();
    if (!folder)
        return;
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, HINT_RELOAD_LIST, folder);
    else
        OnUpdate(nullptr, HINT_RELOAD_LIST, folder);
}

// Reload hints refill only when they name the folder on show, while a selection hint switches the
// list to the named folder if that holds files. A read hint rebuilds a single row without a new
// listing. The base class gets the hint in each case.
void CFaxFileReportView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    switch (hint) {
        case HINT_CONTENT_CHANGED:
        case HINT_RELOAD_LIST:
            if (folder && *folder && *folder == getFolder())
                setFolder(*folder);
            break;
        case HINT_SELECTION:
            if (folder && *folder && (*folder)->isCatgory(IFaxFolder::CATGORY_FILES))
                setFolder(*folder);
            break;
        case HINT_LOCAL_READ:
            if (CObject* const* data = std::get_if<CObject*>(&object)) {
                const auto* read = dynamic_cast<const LOCAL_READ_DATA*>(*data);
                if (read && read->folder && read->folder == getFolder())
                    if (CFaxFileRecord* row = rowOf(read->name)) {
                        row->refill();
                        model()->recordChanged(row);
                    }
            }
            break;
        default:
            break;
    }
    CFaxCustomReportView::OnUpdate(sender, hint, object);
}

// Searches in display order. The position counts rows without a fax record too, so it can be used
// directly as an index into displayRows(). On a miss the result is null and displayIndex is left
// as it was.
CFaxFileRecord* CFaxFileReportView::rowOf(const std::string& localName, int* displayIndex) const {
    int at = 0;
    for (const QModelIndex& index : model()->displayRows()) {
        auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index));
        if (row && row->getFile()->getLocalFileName() == localName) {
            if (displayIndex)
                *displayIndex = at;
            return row;
        }
        ++at;
    }
    return nullptr;
}

// Answers only for the folder on show. Otherwise, or when there is no such row, the out pointer is
// left alone, so the caller must set it to null beforehand to notice a miss.
void CFaxFileReportView::findFile(const std::string& folderPath, const std::string& fileName,
                                  IFaxFile** out) {
    IFaxFolder* folder = getFolder();
    if (!folder || !out || folder->getFullPath() != folderPath)
        return;
    if (CFaxFileRecord* row = rowOf(fileName))
        *out = row->getFile();
}

// Walks the display rows away from the named file and gives the first record that fits. From
// position 3 it tries 4, 5 and on when going forward, and 2, 1, 0 when going back; it does not
// wrap round. The row is scrolled into view, but the selection stays.
void CFaxFileReportView::stepFile(bool forward, bool unreadOnly, const std::string& folderPath,
                                  const std::string& fileName, IFaxFile** out) {
    IFaxFolder* folder = getFolder();
    int at = -1;
    if (!folder || !out || folder->getFullPath() != folderPath || !rowOf(fileName, &at))
        return;
    const std::vector<QModelIndex> rows = model()->displayRows();
    for (int i = at + (forward ? 1 : -1); i >= 0 && i < static_cast<int>(rows.size());
         i += forward ? 1 : -1) {
        auto* row =
            dynamic_cast<CFaxFileRecord*>(model()->recordOf(rows[static_cast<std::size_t>(i)]));
        // Bit 0 of the status marks an unread record.
        if (!row || (unreadOnly && !(row->getFile()->getStatus() & 1)))
            continue;
        tree()->scrollTo(rows[static_cast<std::size_t>(i)]);
        *out = row->getFile();
        return;
    }
}

// The documents are borrowed. One that is destroyed before the view must be removed first, as
// addColumns and the destructor call into it. Null and repeated entries are ignored.
void CFaxFileReportView::addNavigatorDoc(INavigatorDoc* doc) {
    if (doc && std::find(m_docs.begin(), m_docs.end(), doc) == m_docs.end())
        m_docs.push_back(doc);
}

void CFaxFileReportView::removeNavigatorDoc(INavigatorDoc* doc) {
    m_docs.erase(std::remove(m_docs.begin(), m_docs.end(), doc), m_docs.end());
}

// Pairs commands with their handlers and enabling rules. Commands that depend on a window link are
// registered only if the link is set at this moment, so the links must be filled in before a view
// is constructed.
void CFaxFileReportView::registerCommands() {
    auto holdsRecords = [this] {
        return getFolder() && getFolder()->isCatgory(IFaxFolder::CATGORY_FILES);
    };
    for (unsigned id : {fax::cmdid::CANCEL_SENDING,
                        fax::cmdid::RESTORE,
                        fax::cmdid::SAVE_TO_LOCAL,
                        fax::cmdid::SEND_NOW,
                        fax::cmdid::RESEND,
                        fax::cmdid::SUSPEND,
                        fax::cmdid::RELEASE,
                        fax::cmdid::INTERRUPT,
                        fax::cmdid::MARK_READ,
                        fax::cmdid::MAIL,
                        fax::cmdid::INTERNAL_FORWARD,
                        fax::cmdid::FAX_REPLY,
                        fax::cmdid::EXTERNAL_FORWARD,
                        fax::cmdid::DELETE,
                        fax::cmdid::DELETE_PERMANENT,
                        fax::cmdid::SEND_INTERNAL,
                        fax::cmdid::MARK_UNREAD,
                        fax::cmdid::MOVE,
                        fax::cmdid::COPY,
                        fax::cmdid::SAVE_AS,
                        fax::cmdid::DESCRIPTION}) {
        onUpdate(id, [this, id, holdsRecords](CCmdUI& ui) {
            // Evaluated whenever the command is updated, not at registration, so the result
            // follows the selection and folder of that moment.
            bool enable = recordCommandEnabled(id, selectionMask(), holdsRecords());
            // Move and copy ask for the target folder: not offered while nothing can ask.
            if (id == fax::cmdid::MOVE || id == fax::cmdid::COPY)
                enable = enable && static_cast<bool>(folderChooser());
            ui.Enable(enable);
        });
    }
    // The commands above that become one handleFiles call through runFileAction. The five left
    // out, from marking unread to the description, have their own methods.
    for (unsigned id :
         {fax::cmdid::CANCEL_SENDING, fax::cmdid::RESTORE, fax::cmdid::SAVE_TO_LOCAL,
          fax::cmdid::SEND_NOW, fax::cmdid::RESEND, fax::cmdid::SUSPEND, fax::cmdid::RELEASE,
          fax::cmdid::INTERRUPT, fax::cmdid::MARK_READ, fax::cmdid::MAIL,
          fax::cmdid::INTERNAL_FORWARD, fax::cmdid::FAX_REPLY, fax::cmdid::EXTERNAL_FORWARD,
          fax::cmdid::DELETE, fax::cmdid::DELETE_PERMANENT, fax::cmdid::SEND_INTERNAL})
        onCommand(id, [this, id] { runFileAction(id); });
    onCommand(fax::cmdid::MARK_UNREAD, [this] { markUnread(); });
    onCommand(fax::cmdid::MOVE, [this] { moveOrCopy(true); });
    onCommand(fax::cmdid::COPY, [this] { moveOrCopy(false); });
    onCommand(fax::cmdid::SAVE_AS, [this] { saveCopies(); });
    onCommand(fax::cmdid::DESCRIPTION, [this] { editDescription(); });
    // The property sheets are a window of a later room, opened through the window links.
    if (faxWindowLinks().faxProperties) {
        onUpdate(fax::cmdid::PROPERTIES, [this, holdsRecords](CCmdUI& ui) {
            ui.Enable(
                recordCommandEnabled(fax::cmdid::PROPERTIES, selectionMask(), holdsRecords()));
        });
        onCommand(fax::cmdid::PROPERTIES, [this] { showProperties(); });
    }
    // Opening is the main document's, offered once the fax editor is linked.
    if (faxWindowLinks().openFaxFileEditor) {
        onUpdate(fax::cmdid::OPEN, [this, holdsRecords](CCmdUI& ui) {
            ui.Enable(recordCommandEnabled(fax::cmdid::OPEN, selectionMask(), holdsRecords()));
        });
        onCommand(fax::cmdid::OPEN, [this] { openSelected(); });
    }
    // Senders to the address book, a window of a later room.
    if (const auto& add = faxWindowLinks().addSenders) {
        onUpdate(fax::cmdid::ADD_SENDER, [this, holdsRecords](CCmdUI& ui) {
            ui.Enable(
                recordCommandEnabled(fax::cmdid::ADD_SENDER, selectionMask(), holdsRecords()));
        });
        // Capturing add copies the function, so the handler keeps the link as it was at
        // registration.
        onCommand(fax::cmdid::ADD_SENDER, [this, add] { add(window(), selectedRecords()); });
    }

    onUpdate(fax::cmdid::MARK_ALL_READ, [this](CCmdUI& ui) {
        IFaxFolder* f = getFolder();
        ui.Enable(f &&
                  (f->getType() == IFaxFolder::TYPE_LOCAL_INBOX ||
                   f->getType() == IFaxFolder::TYPE_LOCAL_FLOW) &&
                  f->getUnreadCount() > 0);
    });
    onCommand(fax::cmdid::MARK_ALL_READ, [this] { markAllRead(); });

    onUpdate(fax::cmdid::PREVIOUS_FAX,
             [this](CCmdUI& ui) { ui.Enable(getFolder() && hasRecords() && hasSelection()); });
    onUpdate(fax::cmdid::NEXT_FAX,
             [this](CCmdUI& ui) { ui.Enable(getFolder() && hasRecords() && hasSelection()); });
    onCommand(fax::cmdid::PREVIOUS_FAX, [this] { stepFocus(-1); });
    onCommand(fax::cmdid::NEXT_FAX, [this] { stepFocus(1); });
    onUpdate(fax::cmdid::NEXT_UNREAD_FAX, [this](CCmdUI& ui) {
        IFaxFolder* f = getFolder();
        ui.Enable(f &&
                  (f->getType() == IFaxFolder::TYPE_LOCAL_INBOX ||
                   f->getType() == IFaxFolder::TYPE_LOCAL_FLOW) &&
                  hasSelection() && tree()->currentIndex().isValid());
    });
    onCommand(fax::cmdid::NEXT_UNREAD_FAX, [this] { nextUnread(); });
    onUpdate(fax::cmdid::REFRESH, [this](CCmdUI& ui) { ui.Enable(getFolder() != nullptr); });
    // A document that listens for folder selections is given the refresh as a selection of the
    // same folder; otherwise the list refills itself alone.
    onCommand(fax::cmdid::REFRESH, [this] {
        auto* listener = dynamic_cast<IFaxShellStatusListener*>(GetDocument());
        if (listener && getFolder())
            listener->onSelectionChanged(nullptr, getFolder(), true);
        else if (getFolder())
            setFolder(getFolder());
    });
    onUpdate(fax::cmdid::SELECT_ALL,
             [this](CCmdUI& ui) { ui.Enable(getFolder() && hasRecords() && viewFrame()); });
    onUpdate(fax::cmdid::FIND,
             [this](CCmdUI& ui) { ui.Enable(getFolder() && hasRecords() && viewFrame()); });
    onCommand(fax::cmdid::FIND, [this] { toggleFindBar(false); });
    onCommand(fax::cmdid::CLOSE_FIND_BAR, [this] { toggleFindBar(true); });
    onCommand(fax::cmdid::SELECT_ALL, [this] { tree()->selectAll(); });
}

// The shared start of the commands on selected records. A folder in return guarantees at least one
// record, so callers may use records.front(). An empty selection is reported to the user, a
// missing folder is not.
IFaxFolder* CFaxFileReportView::folderWithSelection(std::vector<IFaxFile*>& records) {
    IFaxFolder* folder = getFolder();
    records = selectedRecords();
    if (!folder)
        return nullptr;
    if (records.empty()) {
        message(fax::platform::loadString(fax::strid::SELECT_FILES_FIRST));
        return nullptr;
    }
    return folder;
}

void CFaxFileReportView::openSelected() {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    auto* document = dynamic_cast<IDeskDocument*>(GetDocument());
    // With several records selected, only the first is opened.
    if (folder && document)
        document->openFile(folder, records.front(), this);
}

// Has fileActionCommand translate the command for the folder's type and the user's options, asks
// where needed, then passes the selected records to the folder.
void CFaxFileReportView::runFileAction(unsigned command) {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    if (!folder)
        return;
    IFaxOptionConfig* opts = listOptions();
    // Without options the defaults are to forward automatically and to keep the source file of a
    // resent fax.
    const auto action = fileActionCommand(command, folder->getType(),
                                          opts ? opts->getAutoForwardToFlo() != 0 : true,
                                          opts ? opts->getResentDelSourceFile() != 0 : false);
    if (!action)
        return;
    // Only deleting from a server folder and deleting permanently ask first; other actions start
    // at once.
    bool asked = true;
    if (command == fax::cmdid::DELETE && folder->isCatgory(IFaxFolder::CATGORY_SERVER))
        asked = confirm(fax::platform::loadString(fax::strid::CONFIRM_SERVER_DELETE));
    else if (command == fax::cmdid::DELETE_PERMANENT)
        asked = confirm(fax::platform::loadString(fax::strid::CONFIRM_PERMANENT_DELETE));
    if (asked) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool done =
            folder->handleFiles(&records, action->action, action->subCode, "", nullptr) != 0;
        // Restored before an error is shown, so the message box does not appear under the wait
        // cursor.
        QApplication::restoreOverrideCursor();
        if (!done)
            ShowLastFaxError();
    }
    // Depends on the answer and not on success: after a failure the reload shows what the folder
    // really holds.
    if (asked && action->reload)
        reload();
}

void CFaxFileReportView::markUnread() {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    if (!folder)
        return;
    if (!folder->handleFiles(&records, IFaxFolder::FILE_MARK_UNREAD, -1, "", nullptr))
        ShowLastFaxError();
    // Repainting is held back while the rows are rebuilt one by one, so the change shows in one
    // step.
    tree()->setUpdatesEnabled(false);
    for (const QModelIndex& index : selectedRows())
        if (auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index))) {
            row->refill();
            model()->recordChanged(row);
        }
    tree()->setUpdatesEnabled(true);
    reload();
}

void CFaxFileReportView::markAllRead() {
    IFaxFolder* folder = getFolder();
    if (!folder)
        return;
    std::vector<IFaxFile*> records;
    // Goes by record number instead of by display row or selection, so records that are not
    // selected are marked as well.
    for (int i = 0; i < model()->recordCount(); ++i)
        if (auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordAt(i)))
            records.push_back(row->getFile());
    if (!folder->handleFiles(&records, IFaxFolder::FILE_MARK_READ, -1, "", nullptr))
        ShowLastFaxError();
    reload();
}

// The chooser gets the type of the source folder; null from it means that no target was picked.
// Only a move reloads, since a copy leaves the listed folder unchanged.
void CFaxFileReportView::moveOrCopy(bool move) {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    if (!folder)
        return;
    IFaxFolder* target = folderChooser() ? folderChooser()(folder->getType()) : nullptr;
    if (!target)
        return;
    const int ok =
        move ? MoveFaxFiles(folder, &records, target) : CopyFaxFiles(folder, &records, target);
    if (!ok)
        ShowLastFaxError();
    if (move)
        reload();
}

void CFaxFileReportView::saveCopies() {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    if (!folder)
        return;
    const QString directory = QFileDialog::getExistingDirectory(this, QStringLiteral("Select:"));
    if (directory.isEmpty())
        return;
    std::vector<std::string> paths;
    if (!GetLocalFaxFiles(folder, &records, &paths)) {
        ShowLastFaxError();
        return;
    }
    // Record j belongs to path j. Should fewer paths come back than there are records, say 2 for
    // 3, the third record is skipped.
    for (std::size_t j = 0; j < records.size() && j < paths.size(); ++j) {
        // The local file name is the store's; only its last component names the copy.
        const QString name =
            QFileInfo(QString::fromStdString(records[j]->getLocalFileName())).fileName();
        if (name.isEmpty())
            continue;
        const QString target = QDir(directory).filePath(name);
        // QFile::copy does not overwrite, so a file of that name must go first; the user is not
        // asked about replacing it.
        QFile::remove(target);
        QFile::copy(QString::fromStdString(paths[j]), target);  // a failing copy is ignored
    }
}

void CFaxFileReportView::showProperties() {
    std::vector<IFaxFile*> records;
    // Called for its checks and its message; the records themselves are collected below in a form
    // that shares ownership.
    if (!folderWithSelection(records))
        return;
    // The sheets hold their records: a reload while one is open drops the rows, and may even
    // end this view, but not the records.
    std::vector<std::shared_ptr<IFaxFile>> held;
    for (const QModelIndex& index : selectedRows())
        if (auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(index)))
            held.push_back(row->shareFile());
    const auto open = faxWindowLinks().faxProperties;
    for (const std::shared_ptr<IFaxFile>& record : held)
        open(nullptr, record);
}

// Offers the first record's memo for editing and writes the answer to each selected record. A
// record without received-fax data starts from an empty text.
void CFaxFileReportView::editDescription() {
    std::vector<IFaxFile*> records;
    IFaxFolder* folder = folderWithSelection(records);
    if (!folder)
        return;
    std::string current;
    if (IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(records.front()))
        current = data->getMemo();
    std::string answer = current;
    if (!CDlgInput::ask(this, fax::platform::loadString(fax::strid::DESCRIPTION_TITLE),
                        fax::platform::loadString(fax::strid::DESCRIPTION_PROMPT), &answer))
        return;
    answer = fax::text::trim(answer);
    // The comparison uses the trimmed answer: with a memo of "late", an answer of " late " changes
    // nothing and no reload follows. Clearing a memo does count as a change.
    if (answer == current)
        return;
    if (!SetFaxDescription(folder, &records, &answer))
        ShowLastFaxError();
    reload();
}

// indexAbove and indexBelow follow what is visible, so rows inside a collapsed group are passed
// over. At either end, or without a current row, nothing happens.
void CFaxFileReportView::stepFocus(int delta) {
    const QModelIndex current = tree()->currentIndex();
    const QModelIndex next = delta < 0 ? tree()->indexAbove(current) : tree()->indexBelow(current);
    if (!next.isValid())
        return;
    tree()->selectionModel()->setCurrentIndex(
        next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Moves the focus and the selection to the next unread record in display order, stopping at the
// end without wrapping round.
void CFaxFileReportView::nextUnread() {
    const std::vector<QModelIndex> rows = model()->displayRows();
    // Taken to column 0, because a group's child rows hang from that column's index.
    const QModelIndex current = tree()->currentIndex().siblingAtColumn(0);
    // From the row after the focused one; on a group row, from the group's first row.
    int start = 0;
    // The lower bound keeps a negative position from turning into a huge index when it is cast to
    // an unsigned type in the loop.
    if (model()->isGroupRow(current))
        start = std::max(0, model()->displayPosition(model()->index(0, 0, current)));
    else if (current.isValid())
        start = model()->displayPosition(current) + 1;
    for (auto i = static_cast<std::size_t>(start); i < rows.size(); ++i) {
        auto* row = dynamic_cast<CFaxFileRecord*>(model()->recordOf(rows[i]));
        if (row && (row->getFile()->getStatus() & 1)) {
            tree()->scrollTo(rows[i]);
            tree()->selectionModel()->setCurrentIndex(
                rows[i], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
}

// Starts a drag only if the common mask of the selection allows moving. m_dragList borrows its
// records from the rows, which is why both fillRecords and stopFill cancel the drag.
void CFaxFileReportView::beginDrag() {
    m_dragList = selectedRecords();
    if (m_dragList.empty() || !(selectionMask() & IFaxFolder::FILE_MOVE)) {
        m_dragList.clear();
        return;
    }
    m_dragging = true;
    markDropTarget(nullptr, nullptr);
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
    // With the grab, mouse moves and the release keep coming to this viewport, and so to
    // eventFilter, while the pointer is over the folder tree.
    tree()->viewport()->grabMouse();
}

// May be called at any time. The m_dragging test keeps releaseMouse and restoreOverrideCursor
// paired with beginDrag; override cursors form a stack, so an extra restore would remove a cursor
// set elsewhere.
void CFaxFileReportView::cancelDrag() {
    m_dragList.clear();
    markDropTarget(nullptr, nullptr);
    if (!m_dragging)
        return;
    m_dragging = false;
    tree()->viewport()->releaseMouse();
    QApplication::restoreOverrideCursor();
}

// Finds the folder tree under the pointer and the item there. The tree is reported even when the
// point lies on none of its items.
QTreeWidgetItem* CFaxFileReportView::dropItemAt(const QPoint& globalPoint,
                                                QTreeWidget** treeOut) const {
    *treeOut = nullptr;
    QWidget* under = QApplication::widgetAt(globalPoint);
    // The widget hit is usually the viewport inside the tree, so the search climbs through the
    // parents.
    for (QWidget* w = under; w; w = w->parentWidget())
        if (auto* folderTree = qobject_cast<QTreeWidget*>(w)) {
            *treeOut = folderTree;
            // itemAt expects viewport coordinates, which differ from those of the tree widget by
            // its frame and header.
            return folderTree->itemAt(folderTree->viewport()->mapFromGlobal(globalPoint));
        }
    return nullptr;
}

// Moves the drop frame to the item; null for the item removes it. The frame is a child of one
// tree's viewport, so it is reused between items of that tree and made anew for another.
void CFaxFileReportView::markDropTarget(QTreeWidget* folderTree, QTreeWidgetItem* item) {
    if (folderTree != m_dropTree || !item) {
        delete m_dropMark;
        m_dropTree = folderTree;
    }
    m_dropItem = folderTree ? item : nullptr;
    if (!m_dropItem)
        return;
    // A frame over the item: the tree's own current item and selection stay as they are.
    if (!m_dropMark) {
        auto* mark = new QFrame(folderTree->viewport());
        mark->setObjectName("dropTarget");
        mark->setFrameShape(QFrame::Box);
        mark->setLineWidth(2);
        // Lets mouse hits pass through to the tree beneath the frame.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = mark->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
        mark->setPalette(palette);
        m_dropMark = mark;
    }
    // visualItemRect is in viewport coordinates, and the viewport is the frame's parent, so the
    // rectangle fits without conversion.
    m_dropMark->setGeometry(folderTree->visualItemRect(m_dropItem));
    m_dropMark->show();
    m_dropMark->raise();
}

void CFaxFileReportView::dragOver(const QPoint& globalPoint) {
    if (!m_dragging)
        return;
    QTreeWidget* folderTree = nullptr;
    QTreeWidgetItem* item = dropItemAt(globalPoint, &folderTree);
    markDropTarget(folderTree, item);
}

// Takes column drops on the header, which takeOverFindBar puts under this filter, and steers a
// running record drag. Mouse moves and the release are swallowed during a drag, so the tree does
// not change its selection from them.
bool CFaxFileReportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree()->header()->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop))
        return dropColumn(event) || CFaxCustomReportView::eventFilter(watched, event);
    if (m_dragging && watched == tree() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    if (m_dragging && watched == tree()->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            dragOver(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            dropAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
    }
    return CFaxCustomReportView::eventFilter(watched, event);
}

// Finishes the drag by moving the records to the folder under the pointer. The target must be
// another folder of the same type; otherwise the drop has no effect.
void CFaxFileReportView::dropAt(const QPoint& globalPoint) {
    if (!m_dragging)
        return;
    std::vector<IFaxFile*> records;
    // The list is taken out first, because cancelDrag clears m_dragList.
    records.swap(m_dragList);
    // Ends the grab and the drag cursor before the move, so that an error box can be used
    // normally.
    cancelDrag();
    QTreeWidget* folderTree = nullptr;
    QTreeWidgetItem* item = dropItemAt(globalPoint, &folderTree);
    IFaxFolder* target = item ? folderOfItem(item) : nullptr;
    IFaxFolder* folder = getFolder();
    if (!target || !folder || target == folder || target->getType() != folder->getType())
        return;
    if (!MoveFaxFiles(folder, &records, target))
        ShowLastFaxError();
    reload();
}
