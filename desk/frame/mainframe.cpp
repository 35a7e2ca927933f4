/*
 * The client's main window: it takes menu commands, tray clicks, timer ticks, printed pages and
 * watched files and passes them to the document, the panes, the send sheets or the notifier. The
 * constructor wires the commands and makes the helpers, OnCreate builds the bars and the tray, and
 * OnCreateClient brings in the document and the first view. Handlers that may run before that last
 * step test their pointers. setCurrentFolder keeps the current folder and its type, on which the
 * panes and the shown view depend. Closing follows a fixed order, so that no work starts while the
 * document is being cleared.
 */
#include "desk/frame/mainframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "desk/frame/advertwindows.h"
#include "desk/frame/autofolderwatch.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/folderviewhost.h"
#include "desk/frame/framedocument.h"
#include "desk/frame/framepanes.h"
#include "desk/frame/framerules.h"
#include "desk/frame/framestatusbar.h"
#include "desk/frame/newfaxnotifier.h"
#include "desk/frame/sendhandover.h"
#include "desk/frame/sendsheethost.h"
#include "desk/frame/startadverts.h"
#include "desk/frame/windowplacement.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/servertreeview.h"
#include "desk/trees/storageconfig.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"
#include "ifaxshell.h"
#include "print/render/faxrenderhelper.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// Server entries use the command ids from FIRST_SERVER to FIRST_SERVER + 7.
constexpr int kMaxServerItems = 8;
constexpr int kTimerSendReceive = 20;
constexpr unsigned kLogoBitmap = 2004;

// Opens an address of the resource library in the browser; nothing when it is empty.
void openResourceAddress(unsigned id) {
    const QString address = resString(id).trimmed();
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

// Below 0 the resource text decides the look, 0 means the standard one and above 0 the alternative
// one. The frame's constructor reads it once, so a later change does not reach an existing frame.
int g_alternativeLook = -1;

// Null while there is no configuration, so callers test the result and choose their own default.
IFaxOptionConfig* frameOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

// The cast also gives null when the main window is of another kind or not set yet.
IShellFrame* currentShellFrame() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? dynamic_cast<IShellFrame*>(app->m_pMainWnd) : nullptr;
}

CMainFrame::CMainFrame(QWidget* parent)
    : CFrameWnd(fax::menuid::MAIN_FRAME, parent), m_sendReceiveTimer(new QTimer(this)) {
    m_sendReceiveTimer->setObjectName(QString("timer%1").arg(kTimerSendReceive));
    // Ticks go through OnTimer with the timer's number, the same entry a direct caller uses.
    connect(m_sendReceiveTimer, &QTimer::timeout, this, [this] { OnTimer(kTimerSendReceive); });
    setWindowTitle(resString(fax::menuid::MAIN_FRAME));
    setObjectName("mainFrame");
    m_alternativeLook = g_alternativeLook < 0 ? resString(fax::strid::WINDOW_LOOK).contains('3')
                                              : g_alternativeLook > 0;
    m_notifier = new CNewFaxNotifier(this);
    // A function rather than a text, so the button's caption is looked up when it is asked for.
    m_sheets = std::make_unique<CSendSheetHost>(
        this, [this] { return commandAction(fax::cmdid::NEW_FAX_BUTTON)->text(); });
    CFramePanes::Hooks paneHooks;
    paneHooks.activateTree = [this](CFaxFolderTreeView* tree, bool activate) {
        activateTree(tree, activate);
    };
    // Once the current folder has been removed this answers -1, although m_currentType still holds
    // the old type.
    paneHooks.currentFolderType = [this] { return m_currentFolder ? m_currentType : -1; };
    // Made after m_alternativeLook is settled, since the panes take the look as a fixed value.
    m_panes = new CFramePanes(this, m_alternativeLook, std::move(paneHooks));

    // A new fax needs the send sheet's window.
    for (unsigned id : {fax::cmdid::NEW_FAX_BUTTON, fax::cmdid::NEW_FAX}) {
        onUpdate(id, [](CCmdUI& ui) { ui.Enable(static_cast<bool>(faxWindowLinks().sendSheet)); });
        onCommand(id, [this] { m_sheets->newSheet(nullptr, {}); });
    }
    onCommand(fax::cmdid::ADDRESS_BOOK_BUTTON,
              [this] { executeCommand(fax::cmdid::LOCAL_ADDRESS_BOOK); });
    onCommand(fax::cmdid::GOTO_FOLDER, [this] {
        if (m_document)
            m_document->showFolder(nullptr);
    });
    onCommand(fax::cmdid::LOGO, [] { openResourceAddress(fax::strid::LOGO_ADDRESS); });
    onCommand(fax::cmdid::HELP, [] { openResourceAddress(fax::strid::HELP_ADDRESS); });
    // A command whose target is absent is offered disabled: the help without its address, the
    // address book until its window is there to open.
    onUpdate(fax::cmdid::HELP, [](CCmdUI& ui) {
        ui.Enable(!resString(fax::strid::HELP_ADDRESS).trimmed().isEmpty());
    });
    onUpdate(fax::cmdid::ADDRESS_BOOK_BUTTON, [this](CCmdUI& ui) {
        // A probe sent along the normal command route: the button is enabled only if someone
        // answers for the address book command and leaves it enabled.
        CCmdUI book(fax::cmdid::LOCAL_ADDRESS_BOOK);
        ui.Enable(OnCmdMsg(fax::cmdid::LOCAL_ADDRESS_BOOK, &book) && book.m_enabled);
    });
    onCommand(fax::cmdid::OPEN_CLIENT, [this] { openFromTray(); });
    onCommand(fax::cmdid::LOCAL_INBOX, [this] {
        revealPane(fax::paneid::LOCAL_FOLDERS);
        // In the alternative look the command ends with the pane; otherwise the window comes
        // forward and the document shows the new faxes.
        if (m_alternativeLook)
            return;
        openFromTray();
        if (m_document)
            m_document->showNewFaxFolder(IFaxShell::STATUS_NEW_FAX);
        if (localTree())
            activateTree(localTree(), false);
    });
    onCommand(fax::cmdid::GOTO_NEW_FAX_FOLDER, [this] { showNewFaxFolder(); });

    onCommand(fax::cmdid::SEND_RECEIVE_BUTTON, [this] {
        if (m_document)
            m_document->sendAndReceive(0, SENDRECV_ALL);
    });
    // Only the option changes here. The status bar picks it up in updateCommandUI and the
    // send/receive timer at its next tick, so menu entry and pane click share this one function.
    auto toggleOffline = [] {
        if (IFaxOptionConfig* opts = frameOptions())
            opts->setIsOffline(!opts->getIsOffline());
    };
    auto showOffline = [](CCmdUI& ui) {
        IFaxOptionConfig* opts = frameOptions();
        ui.Enable(opts != nullptr);
        ui.SetCheck(opts && opts->getIsOffline() ? 1 : 0);
    };
    onCommand(fax::cmdid::OFFLINE, toggleOffline);
    onUpdate(fax::cmdid::OFFLINE, showOffline);
    onCommand(fax::cmdid::CONNECTION_PANE, toggleOffline);
    onCommand(fax::cmdid::DATA_FILES, [] { CStorageConfig(nullptr).DoModal(); });
    onCommand(fax::cmdid::LAYOUT, [this] { m_panes->editLayout(); });
    onUpdate(fax::cmdid::CONNECTION_PANE, showOffline);
}

CMainFrame::~CMainFrame() {
    // The hooks given to the panes capture this frame, so the panes go while its members still
    // live. The pointers are nulled because the getters, resizeEvent and changeEvent test them.
    delete m_panes;
    m_panes = nullptr;
    m_sheets->close();
    delete m_notifier;
    m_notifier = nullptr;
}

bool CMainFrame::OnCreate() {
    showStartSplash(this);
    // Needed early: updateCommandUI, showNotification and the text getters use m_status without a
    // test.
    m_status =
        new CFrameStatusBar(statusBar(), [this] { executeCommand(fax::cmdid::CONNECTION_PANE); });
    buildMenuBar(fax::menuid::MAIN_FRAME);
    if (!addToolBarResource(fax::toolbarid::STANDARD, "Standard", !m_alternativeLook))
        return false;
    QToolBar* tools = addToolBarResource(fax::toolbarid::FAX_TOOL, "fax_tool", false);
    if (!tools)
        return false;
    // The record commands of the second bar come with the fax lists; it starts hidden.
    tools->hide();
    // The page may arrive after this method has returned, so resizeEvent tests m_advertPage. The
    // answered flag is set whatever page comes.
    startAdvertBar(this, [this](CADToolbarDlg* page) {
        m_advertPage = page;
        m_advertBarAnswered = true;
    });
    createTray();
    m_notifier->startPopups();
    return true;
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    CFrameWnd::resizeEvent(event);
    // The page gets the width left beside 465 pixels: 535 for a frame 1000 wide, and 0 rather than
    // a negative size for a narrow one.
    if (m_advertPage)
        m_advertPage->setFixedSize(std::max(0, width() - 465), 50);
    if (m_panes)
        m_panes->placeShown();
}

void CMainFrame::setAlternativeLook(int look) {
    g_alternativeLook = look;
}

void CMainFrame::createTray() {
    QMenu* trayMenu = buildMenu(fax::menuid::TRAY, this);
    // The tray menu's resource holds the popup as the submenu of its first entry. Without one,
    // popup stays null and the notifier is given no menu.
    QMenu* popup = nullptr;
    if (trayMenu && !trayMenu->actions().isEmpty())
        popup = trayMenu->actions().front()->menu();
    if (popup) {
        popup->setDefaultAction(commandAction(fax::cmdid::OPEN_CLIENT));
        popup->setObjectName("trayMenu");
    }
    // The three callbacks go by position; two run ordinary commands, so the tray behaves like the
    // menu.
    m_notifier->createTray(popup, {[this] { executeCommand(fax::cmdid::OPEN_CLIENT); },
                                   [this] { executeCommand(fax::cmdid::GOTO_NEW_FAX_FOLDER); },
                                   [] { openResourceAddress(fax::strid::LOGO_ADDRESS); }});
}

// Makes both dialog bars on first use. The getters that call it are const, hence the const_cast
// for the parent.
void CMainFrame::createDialogBars() const {
    if (m_dialogBarsMade)
        return;
    // Set before the attempt, so a form that failed to load is reported once and its pointer stays
    // null instead of being tried again at each call.
    m_dialogBarsMade = true;
    auto* self = const_cast<CMainFrame*>(this);
    const auto make = [self](unsigned form, unsigned barId, unsigned titleId) {
        auto* bar = new CFindDialogBar(self);
        if (bar->Create(form, barId, titleId))
            return bar;
        std::fprintf(stderr, "FaxDesk: the form of dialog bar %u cannot be loaded\n", barId);
        delete bar;
        return static_cast<CFindDialogBar*>(nullptr);
    };
    m_fieldChooser = make(124, fax::cmdid::FIELD_CHOOSER, fax::strid::FIELD_CHOOSER_TITLE);
    m_findBar = make(122, fax::cmdid::FIND, fax::strid::FIND_BAR_TITLE);
}

CFindDialogBar* CMainFrame::findBar() const {
    createDialogBars();
    return m_findBar;
}

CFindDialogBar* CMainFrame::fieldChooser() const {
    createDialogBars();
    return m_fieldChooser;
}

QLineEdit* CMainFrame::findEdit() const {
    CFindDialogBar* bar = findBar();
    // Found by object name among the bar's children; null when the bar could not be made or has no
    // such field.
    return bar ? bar->findChild<QLineEdit*>("c5356") : nullptr;
}

QListWidget* CMainFrame::fieldChooserList() const {
    CFindDialogBar* bar = fieldChooser();
    return bar ? bar->findChild<QListWidget*>("c5169") : nullptr;
}

void CMainFrame::ActivateFrame(int n) {
    IFaxOptionConfig* opts = frameOptions();
    showWithPlacement(this, n, opts ? opts->getWindowPos() : std::string());
}

bool CMainFrame::OnCreateClient(CCreateContext& context) {
    m_doc = context.document;
    // The same document seen through a second interface; m_document is null if it does not offer
    // that, which is why the commands test it.
    m_document = dynamic_cast<IFrameDocument*>(context.document);
    m_client = new CFolderViewHost(this);
    CView* view = context.newView ? context.newView() : nullptr;
    if (!view)
        return false;
    // The view is put into its host and made active before the panes come, since their trees
    // attach to the same document.
    m_client->setFirstView(view, context.document);
    setCentralWidget(m_client);
    SetActiveView(view);
    m_panes->create(context.document);
    resize(1000, 680);
    return true;
}

// Returns true for an entry it has built itself and false for one it leaves to the caller. A null
// menu stands for the menu bar, so the logo is taken only there and the server list only inside a
// menu.
bool CMainFrame::addSpecialItem(QMenu* menu, const MenuEntry& entry) {
    if (entry.id == fax::cmdid::LOGO && !menu) {
        auto* logo = new CControlLogo(resBitmap(kLogoBitmap), menuBar());
        connect(logo, &CControlLogo::clicked, this, [this] { executeCommand(fax::cmdid::LOGO); });
        menuBar()->setCornerWidget(logo, Qt::TopRightCorner);
        return true;
    }
    if (entry.id == fax::cmdid::FIRST_SERVER && menu) {
        // An invisible separator that marks the place of the server list. It stays while the
        // entries before it are exchanged, so they return to the same spot each time the menu
        // opens.
        auto* placeholder = new QAction(menu);
        placeholder->setVisible(false);
        placeholder->setSeparator(true);
        menu->addAction(placeholder);
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu, placeholder] { fillServerItems(menu, placeholder); });
        // Filled now as well, so the entries are there before the menu first opens.
        fillServerItems(menu, placeholder);
        return true;
    }
    return false;
}

void CMainFrame::fillServerItems(QMenu* menu, QAction* placeholder) {
    // Clears all eight slots, not just those about to be filled: after a drop from five servers to
    // three, the last two would otherwise remain. removeAction does not delete the action, so it
    // can be put back below.
    for (int i = 0; i < kMaxServerItems; ++i)
        menu->removeAction(commandAction(fax::cmdid::FIRST_SERVER + static_cast<unsigned>(i)));
    IFaxFolder* root = GetServerFactoryFolder();
    // At most eight: of twelve servers the first eight are listed, and without a root none.
    const int count = root ? std::min(root->getChildCount(), kMaxServerItems) : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* node = root->getChild(static_cast<unsigned>(i));
        QAction* action = commandAction(fax::cmdid::FIRST_SERVER + static_cast<unsigned>(i));
        // A missing child still takes its slot with an empty text, so the command id stays
        // FIRST_SERVER plus the child's index.
        action->setText(node ? QString::fromStdString(node->getCaption()) : QString());
        // Each goes directly before the placeholder, which keeps the servers in their order.
        menu->insertAction(placeholder, action);
    }
}

CFaxSFTreeView* CMainFrame::serverTree() const {
    return m_panes ? m_panes->serverTree() : nullptr;
}

CFaxLFTreeView* CMainFrame::localTree() const {
    return m_panes ? m_panes->localTree() : nullptr;
}

QDockWidget* CMainFrame::pane(unsigned id) const {
    return m_panes ? m_panes->pane(id) : nullptr;
}

bool CMainFrame::paneAutoHidden(unsigned id) const {
    return m_panes && m_panes->autoHidden(id);
}

void CMainFrame::revealPane(unsigned id) {
    if (m_panes)
        m_panes->reveal(id);
}

// Entry for callers that know only a CView; a view that is not a folder tree is ignored.
void CMainFrame::activateTreeView(CView* tree, bool activate) {
    if (auto* folderTree = dynamic_cast<CFaxFolderTreeView*>(tree))
        activateTree(folderTree, activate);
}

// Makes tree the frame's active view. With activate false the tree itself is not told, as when the
// document has already chosen what to show.
void CMainFrame::activateTree(CFaxFolderTreeView* tree, bool activate) {
    if (!tree)
        return;
    // At most one tree may count as active, so the other is told to step back before the new one
    // takes over.
    for (CFaxFolderTreeView* other : {static_cast<CFaxFolderTreeView*>(localTree()),
                                      static_cast<CFaxFolderTreeView*>(serverTree())})
        if (other && other != tree && other->isActive())
            other->OnActivateView(false);
    SetActiveView(tree);
    if (activate)
        tree->OnActivateView(true);
}

void CMainFrame::updateCommandUI() {
    CFrameWnd::updateCommandUI();
    IFaxOptionConfig* opts = frameOptions();
    // Without options the pane shows the online state.
    m_status->showConnection(opts && opts->getIsOffline());
}

void CMainFrame::showNotification(int kind, const std::string& text) {
    const QString message = QString::fromStdString(text);
    const NotificationEffects e = m_notifier->notify(kind, message);
    if (e.statusText)
        m_status->setText(message);
    // When the event is neither busy nor idle the animation is left as it is; if both were set,
    // busy would win.
    if (e.busy || e.idle)
        m_status->setBusy(e.busy);
}

void CMainFrame::openFromTray() {
    // With a tray, changeEvent hides the window while it is minimised. showNormal clears that
    // state too, where a plain show would bring it back minimised.
    if (!isVisible())
        showNormal();
    raise();
    activateWindow();
}

void CMainFrame::showNewFaxFolder() {
    revealPane(fax::paneid::LOCAL_FOLDERS);
    openFromTray();
    if (m_document)
        m_document->showNewFaxFolder(m_notifier->newFaxKind());
    if (localTree())
        activateTree(localTree(), false);
}

int CMainFrame::updateViewsForEvent(int code, IFaxFolder* folder) {
    // The current folder is only compared from now on: a removed one is forgotten, its type
    // is kept for storing the pane flags when the selection moves on.
    if (code == IFaxShell::IFaxStatusListener::EVENT_CHILD_REMOVED && folder == m_currentFolder)
        m_currentFolder = nullptr;
    return 1;
}

// The third argument is not used; server is handed on for the sheet host to deal with.
int CMainFrame::openSendSheet(IFaxShell* shell, IFaxFile* record, void*, IFaxFolder** server) {
    return m_sheets->open(shell, record, server);
}

void CMainFrame::onSendSheetDone() {
    m_sheets->close();
}

void CMainFrame::newSendSheet(IFaxFile* draft, const std::string& file) {
    m_sheets->newSheet(draft, QString::fromStdString(file));
}

ISendSheet* CMainFrame::sendSheet() const {
    return m_sheets->sheet();
}

void CMainFrame::restartSendReceiveTimer() {
    IFaxOptionConfig* opts = frameOptions();
    // Missing options count as 0 minutes, which gives no period. The method then returns before
    // the stop, so a running timer keeps its old period.
    const std::optional<int> period = sendReceivePeriodMs(opts ? opts->getAutoCheckTime() : 0);
    if (!period)
        return;
    m_sendReceiveTimer->stop();
    m_sendReceiveTimer->start(*period);
}

bool CMainFrame::sendReceiveTimerActive() const {
    return m_sendReceiveTimer->isActive();
}

int CMainFrame::sendReceivePeriod() const {
    // The timer remembers its interval after a stop, so 0 is returned explicitly when it is idle.
    return m_sendReceiveTimer->isActive() ? m_sendReceiveTimer->interval() : 0;
}

// Returns the flag word of the run, or 0 when nothing is asked for. The word is returned even if
// there is no document to carry it out.
int CMainFrame::OnTimer(int id) {
    if (id != kTimerSendReceive)
        return 0;
    IFaxOptionConfig* opts = frameOptions();
    if (!opts)
        return 0;
    // Options are read at each tick, so going offline silences the next one without a restart of
    // the timer.
    const int flags = timerSendReceiveFlags(opts->getIsOffline(), opts->getAutoArchiveTime(),
                                            opts->getAutoArchiveDel());
    if (flags && m_document)
        m_document->sendAndReceive(0, flags);
    return flags;
}

void CMainFrame::OnCopyData(int selector, const QString& path) {
    // Sent for every selector, also those that are not handled below.
    emit copyDataReceived(selector, path);
    if (selector == 0) {
        // Selector 0 attaches the file to a send sheet, but not in the alternative look.
        if (!m_alternativeLook)
            m_sheets->attach(path);
        return;
    }
    if (selector != 1)
        return;
    // Selector 1 reports the path as a printed page to whichever listener the press has; without a
    // press or listener it is dropped.
    if (IFaxPress* press = FaxRenderHelper::GetFaxPress("", "", nullptr, 0))
        if (IFaxPress::IPrinterListener* listener = press->getListener())
            listener->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile, path.toStdString());
}

// Returns 1 for an event dealt with and 0 for other kinds. For a failed job, file carries the
// message and not a path.
int CMainFrame::onPrinterEvent(int kind, const std::string& file) {
    if (kind == IFaxPress::IPrinterListener::kJobFailed) {
        // The text says which job and why; the box must not hold up later jobs.
        const QString text = QString::fromStdString(file);
        m_status->setText(text);
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, file, {});
        auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                                    QMessageBox::Ok, this);
        // Nobody keeps the pointer, so the box deletes itself when it is closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return 1;
    }
    if (kind != IFaxPress::IPrinterListener::kPageFile)
        return 0;
    // From here on only the path returned by the spool step is used, for the status text, the
    // signal and the sheet alike.
    const std::string target = spoolPageFile(file, CFaxAppUtils::getLocalSpoolDir());
    const QString page = QString::fromStdString(target);
    m_status->setText(page);
    emit printedJobReceived(page);
    // Without an open sheet the server link makes the send record and asks for the sheet,
    // which takes the page file as its first page.
    m_sheets->takePageFile(target);
    return 1;
}

void CMainFrame::startAutoFolderWatch() {
    IFaxOptionConfig* opts = frameOptions();
    const QString folder = opts ? QString::fromStdString(opts->getAutoFolder()) : QString();
    if (folder.isEmpty())
        return;
    // One watch object serves repeated calls. Connecting only when it is made keeps a file from
    // being handled twice.
    if (!m_autoFolder) {
        m_autoFolder = new CAutoFolderWatch(this);
        connect(m_autoFolder, &CAutoFolderWatch::fileAdded, this, &CMainFrame::onAutoFolderFile);
    }
    // The framework's box: the application's name as caption, the warning icon of an OK box.
    if (!m_autoFolder->start(folder))
        QMessageBox::warning(this, QCoreApplication::applicationName(), "Failed to start watch:\n");
}

void CMainFrame::onAutoFolderFile(const QString& path) {
    IFaxOptionConfig* opts = frameOptions();
    // The option is read for each file, so a change applies to the next one. Without options the
    // file is only shown.
    if (!opts || !opts->getAutoFolderSend()) {
        // The outside image viewer shows the file, which stays in the folder.
        QProcess::startDetached(
            QString::fromStdString(CFaxAppUtils::getLocalBinDir()) + "/FaxRaster", {path});
        emit autoFolderFileHandled(path);
        return;
    }
    FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr);
    const std::string moved = moveToSpoolDir(path.toStdString(), CFaxAppUtils::getLocalSpoolDir());
    m_sheets->takePageFile(moved);
    // Carries the path as the watch reported it, not the one in the spool folder.
    emit autoFolderFileHandled(path);
}

QString CMainFrame::watchedAutoFolder() const {
    return m_autoFolder ? m_autoFolder->folder() : QString();
}

QString CMainFrame::statusText() const {
    return m_status->text();
}

QString CMainFrame::connectionText() const {
    return m_status->connectionText();
}

bool CMainFrame::isBusy() const {
    return m_status->isBusy();
}

CView* CMainFrame::folderView() const {
    return m_client ? m_client->view() : nullptr;
}

QString CMainFrame::captionText() const {
    return m_client->captionText();
}

void CMainFrame::setCurrentFolder(IFaxFolder* folder, const QIcon& icon) {
    if (folder == m_currentFolder)
        return;
    // The folder left may be gone already (removed, or deleted with a folder above it): its
    // type was kept.
    m_panes->folderLeft(m_currentType);
    m_currentFolder = folder;
    m_currentType = folder ? folder->getType() : -1;
    m_client->setCaption(folder ? QString::fromStdString(folder->getCaption()) : QString(), icon);
    // With no folder the caption is emptied, while the last view and the preview pane stay as they
    // were.
    if (!folder)
        return;
    const FolderViewChoice choice = folderViewFor(folder->getType());
    m_client->replace(choice.view, m_doc);
    // Runs after the type is updated, so a question from the panes through their hook gets the new
    // folder's type.
    m_panes->followFolder(choice.preview);
}

void CMainFrame::folderCaptionChanged(IFaxFolder* folder) {
    // Only the text changes and the icon stays; a renamed folder that is not current needs nothing
    // here.
    if (folder && folder == m_currentFolder)
        m_client->setCaptionText(QString::fromStdString(folder->getCaption()));
}

void CMainFrame::OnClose() {
    // Marks the end as wanted, so that closeEvent no longer turns a close request into minimising.
    m_closing = true;
    m_notifier->close();
    // Taken while the window still stands, as its position and state are what gets stored.
    if (IFaxOptionConfig* opts = frameOptions())
        opts->setWindowPos(placementOf(this));
    if (m_closingStep)
        m_closingStep();
    if (IConfigFactory* config = GetConfigFactory()) {
        const std::string person = config->getPersonDir();
        std::error_code ec;
        // An empty folder name must not get through: the path would become a relative "tmp" and
        // the delete would hit the working directory. The error code keeps a failed delete from
        // throwing during the close.
        if (!person.empty())
            std::filesystem::remove_all(std::filesystem::path(person) / "tmp", ec);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window's own close button only minimises; the exit command closes.
    if (event->spontaneous() && !m_closing) {
        // Spontaneous means that the request came from the window system. A close() called by the
        // program is not, and passes even before m_closing is set.
        event->ignore();
        showMinimized();
        return;
    }
    OnClose();
    // The timer goes first: no send/receive may start while the libraries are being cleared.
    m_sendReceiveTimer->stop();
    m_sheets->close();
    // The folder's views go first: a list still reading its folder on a worker is done before
    // the document clears the libraries. A worker waiting for this thread gets its cancel
    // answer at once.
    if (m_document && m_document->shell())
        m_document->shell()->close();
    m_client->closeViews();
    CFrameWnd::closeEvent(event);
    // If the base class refuses, the application keeps running.
    if (!event->isAccepted())
        return;
    // The client ends with its main window, also when that window was hidden in the tray.
    QCoreApplication::quit();
}

void CMainFrame::changeEvent(QEvent* event) {
    CFrameWnd::changeEvent(event);
    // Minimised, the client lives on in the tray; without a tray it stays on the task bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_notifier &&
        m_notifier->workingTrayIcon())
        QTimer::singleShot(0, this, [this] {
            // Hiding waits for the next pass of the event loop, when the state change is over. The
            // window may have been restored by then, so the state is tested again.
            if (isMinimized())
                hide();
        });
}
