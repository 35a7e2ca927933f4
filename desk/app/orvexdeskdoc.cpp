#include "desk/app/orvexdeskdoc.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/textmanage.h"
#include "desk/app/accountarg.h"
#include "desk/app/deskcommands.h"
#include "desk/app/localpassword.h"
#include "desk/app/orvexdeskapp.h"
#include "desk/controls/inputrules.h"
#include "desk/controls/smalldialogs.h"
#include "desk/frame/faxlibui.h"
#include "desk/frame/mainframe.h"
#include "desk/frame/shellframe.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/viewhints.h"
#include "desk/framework/windowlinks.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/lists/listfolderchooser.h"
#include "desk/lists/localpasswordgate.h"
#include "desk/trees/folderselectdialog.h"
#include "dial/faxdialfactory.h"
#include "dial/sheetwriter.h"
#include "faxsettingshelper.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxhost.h"
#include "ifaxoptionconfig.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// Commands of the folder trees the document runs on the folder selected last.
constexpr unsigned kActionAccountInfo = 0x2000;
// The server node offers its own address book (appliances from gate 12 on).
constexpr unsigned kActionServerBook = 0x100000;
constexpr char kDocPasswordRecord[] = "pwd";
// The account set-up wizard's modal result when the user finished it.
constexpr int kAccountSetupFinished = 12325;

IFaxOptionConfig* docOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

template <class Fn>
IFaxFolder* linkedFolder(const Fn& fn) {
    return fn ? fn() : nullptr;
}

CWnd* docMainWindow() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app ? app->m_pMainWnd : nullptr;
}

QWidget* mainWidget() {
    CWnd* wnd = docMainWindow();
    return wnd ? wnd->widget() : nullptr;
}

int accountCount() {
    IConfigFactory* config = GetConfigFactory();
    IFaxConnectConfigVector* accounts = config ? config->getConnectConfigs() : nullptr;
    return accounts ? accounts->count() : 0;
}

IFaxFolder* firstServerNode() {
    IFaxFolder* servers = GetServerFactoryFolder();
    return servers && servers->getChildCount() > 0 ? servers->getChild(0) : nullptr;
}

std::vector<std::string> splitText(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

COrvexDeskDoc::COrvexDeskDoc(const std::string& commandLine) {
    // The fax list asks the document for the local access password and the move target.
    localPasswordLinks() = {[this] { return getLocalPassword(); },
                            [this] { return getEnteredPassword(); },
                            [this] { return askLocalPassword(); },
                            [this](const std::string& typed, const std::string& entry) {
                                return localPasswordMatchesOnce(typed, entry);
                            }};
    listFolderChooser() = [this](int type) { return selectFolder(type); };
    initClientSession(commandLine);
    onCommand(fax::cmdid::SEND_RECEIVE_ALL, [this] { sendAndReceive(0, SENDRECV_ALL); });
    onCommandRange(fax::cmdid::FIRST_SERVER, fax::cmdid::LAST_SERVER, [this](unsigned id) {
        sendAndReceive(static_cast<int>(id - fax::cmdid::FIRST_SERVER) + 1, SENDRECV_ALL);
    });
    onCommand(fax::cmdid::SEND_ALL, [this] { sendAndReceive(0, SENDRECV_STATUS | SENDRECV_SEND); });
    onCommand(fax::cmdid::RECEIVE_ALL, [this] {
        sendAndReceive(0, withArchiveFlags(SENDRECV_STATUS | SENDRECV_RECEIVE | SENDRECV_INTERNAL));
    });
    onUpdate(fax::cmdid::SHOW_INBOX, [](CCmdUI& ui) {
        ui.Enable(static_cast<bool>(faxLibraryLinks().vaultGetDefaultInboxFolder));
    });
    onCommand(fax::cmdid::SHOW_INBOX,
              [this] { showFolder(linkedFolder(faxLibraryLinks().vaultGetDefaultInboxFolder)); });
    // The windows of the later rooms that the program links; a command whose window is not
    // linked has no handler, so the update pass disables it.
    const FaxWindowLinks& windows = faxWindowLinks();
    for (const auto& [id, open] :
         {std::pair{fax::cmdid::LOCAL_ADDRESS_BOOK, windows.localAddressBook},
          std::pair{fax::cmdid::NEW_CONTACT, windows.newContact},
          std::pair{fax::cmdid::STAMP_LIBRARY, windows.stampLibrary},
          std::pair{fax::cmdid::TFTP_SETTINGS, windows.tftpSettings}}) {
        if (!open)
            continue;
        onUpdate(id, [](CCmdUI& ui) { ui.Enable(true); });
        onCommand(id, [open = open] { open(mainWidget()); });
    }
    if (windows.openScanEditor) {
        onUpdate(fax::cmdid::SCAN, [](CCmdUI& ui) { ui.Enable(true); });
        onCommand(fax::cmdid::SCAN, [open = windows.openScanEditor] { open(); });
    }
    if (const auto& open = windows.openServerAddressBook) {
        // The selected node's book: its own contacts from gate 12 on, its common book before.
        auto allowed = [this] {
            IFaxFolder* f = m_lastSelected;
            IFaxConnectConfig* account = f ? FaxHostHelper::getConnectConifg(f) : nullptr;
            if (!account)
                return false;
            const unsigned bit = account->hasFeature(IFaxConnectConfig::FEATURE_UTF8)
                                     ? kActionServerBook
                                     : IFaxFolder::ACTION_SERVER_SETTINGS;
            return (f->getAction() & bit) != 0;
        };
        onUpdate(fax::cmdid::SERVER_ADDRESS_BOOK, [allowed](CCmdUI& ui) { ui.Enable(allowed()); });
        onCommand(fax::cmdid::SERVER_ADDRESS_BOOK, [this, allowed, open] {
            if (allowed())
                open(m_lastSelected);
        });
    }
    if (windows.userAdmin) {
        onUpdate(fax::cmdid::USER_ADMIN,
                 [](CCmdUI& ui) { ui.Enable(commandEnabled(fax::cmdid::USER_ADMIN)); });
        onCommand(fax::cmdid::USER_ADMIN, [open = windows.userAdmin] {
            if (accountCount() == 1)
                open(mainWidget(), firstServerNode());
        });
        addFolderCommand(fax::cmdid::SERVER_USERS, IFaxFolder::ACTION_USER_ADMIN,
                         [open = windows.userAdmin](IFaxFolder* f) { open(mainWidget(), f); });
    }
    if (windows.localOptions) {
        onUpdate(fax::cmdid::OPTIONS,
                 [](CCmdUI& ui) { ui.Enable(commandEnabled(fax::cmdid::OPTIONS)); });
        onCommand(fax::cmdid::OPTIONS, [open = windows.localOptions] {
            // Modal without a parent; the send/receive timer follows the new interval.
            if (open(nullptr))
                if (auto* frame = dynamic_cast<CMainFrame*>(docMainWindow()))
                    frame->restartSendReceiveTimer();
        });
    }
    if (windows.ruleWizard) {
        onUpdate(fax::cmdid::RULE_WIZARD,
                 [](CCmdUI& ui) { ui.Enable(commandEnabled(fax::cmdid::RULE_WIZARD)); });
        onCommand(fax::cmdid::RULE_WIZARD, [open = windows.ruleWizard] { open(mainWidget()); });
    }
    if (windows.accountSetup) {
        onUpdate(fax::cmdid::ACCOUNT_SETUP,
                 [](CCmdUI& ui) { ui.Enable(commandEnabled(fax::cmdid::ACCOUNT_SETUP)); });
        onCommand(fax::cmdid::ACCOUNT_SETUP, [this] { runAccountSetup(0); });
    }
    // The commands whose windows the client has. The others (scanning) have no handler, so the
    // update pass disables them.
    for (unsigned id : {fax::cmdid::FORCE_MOVE_INBOX, fax::cmdid::ARCHIVE_VIEWER,
                        fax::cmdid::FAX_EDITOR, fax::cmdid::WEB_ADMIN})
        onUpdate(id, [id](CCmdUI& ui) { ui.Enable(commandEnabled(id)); });
    onCommand(fax::cmdid::FORCE_MOVE_INBOX, [this] { forceMoveInbox(); });
    onCommand(fax::cmdid::ARCHIVE_VIEWER, [this] { startBinProgram(kArchiveViewerProgram); });
    onCommand(fax::cmdid::FAX_EDITOR, [this] { startBinProgram(kImageViewerProgram); });
    onCommand(fax::cmdid::WEB_ADMIN, [this] {
        if (accountCount() == 1)
            openServerWebAdmin(firstServerNode());
    });
    addFolderCommand(fax::cmdid::IMPORT_STORE, IFaxFolder::ACTION_STORE_FILE,
                     [this](IFaxFolder* f) { importStoreFile(f); });
    addFolderCommand(fax::cmdid::EXPORT_STORE, IFaxFolder::ACTION_STORE_FILE,
                     [this](IFaxFolder* f) { exportStoreFile(f); });
    addFolderCommand(fax::cmdid::LOCAL_PASSWORD, IFaxFolder::ACTION_STORE_FILE,
                     [this](IFaxFolder* f) { changeLocalPassword(f); });
    // The local tree moves folders itself and hands a store file on to the document.
    addFolderCommand(fax::cmdid::MOVE_FOLDER, IFaxFolder::ACTION_MOVE, [this](IFaxFolder* f) {
        IFaxFolder* parent = f->getParent();
        if (parent && parent->getType() == IFaxFolder::TYPE_LOCAL_ROOT)
            moveStoreFile(f);
    });
    addFolderCommand(fax::cmdid::ACCOUNT_INFO, kActionAccountInfo,
                     [this](IFaxFolder* f) { editAccountInfo(f); });
    // The server settings are the appliance's web administration.
    addFolderCommand(fax::cmdid::SERVER_SETTINGS, IFaxFolder::ACTION_SERVER_SETTINGS,
                     [this](IFaxFolder* f) { openServerWebAdmin(f); });
    addFolderCommand(fax::cmdid::EXPORT_LOG, IFaxFolder::ACTION_SERVER_LOG,
                     [this](IFaxFolder* f) { exportLogToExcel(f); });
    if (windows.serverMaintenance) {
        for (const auto& [id, mode, caption] :
             {std::tuple{fax::cmdid::BACKUP_WIZARD, 1, fax::strid::SYSTEM_BACKUP_CAPTION},
              std::tuple{fax::cmdid::UPGRADE_WIZARD, 6, fax::strid::SYSTEM_UPGRADE_CAPTION},
              std::tuple{fax::cmdid::LINE_TEST_WIZARD, 0, fax::strid::SERVER_TEST_CAPTION}})
            addFolderCommand(id, IFaxFolder::ACTION_SERVER_SETTINGS,
                             [open = windows.serverMaintenance, mode = mode, caption = caption](
                                 IFaxFolder* f) { open(mainWidget(), f, mode, caption); });
    }
}

void COrvexDeskDoc::addFolderCommand(unsigned id, unsigned bit,
                                     std::function<void(IFaxFolder*)> run) {
    auto allowed = [this, id, bit] {
        IFaxFolder* f = m_lastSelected;
        if (!f || (f->getAction() & bit) == 0)
            return false;
        IFaxFolder* parent = f->getParent();
        return id != fax::cmdid::MOVE_FOLDER ||
               (parent && parent->getType() == IFaxFolder::TYPE_LOCAL_ROOT);
    };
    onUpdate(id, [allowed](CCmdUI& ui) { ui.Enable(allowed()); });
    onCommand(id, [this, allowed, run = std::move(run)] {
        if (allowed())
            run(m_lastSelected);
    });
}

bool COrvexDeskDoc::commandEnabled(unsigned id) {
    const FaxLibraryLinks& links = faxLibraryLinks();
    DeskCommandFacts facts;
    facts.accountCount = accountCount();
    facts.localStore = static_cast<bool>(links.vaultGetDefaultInboxFolder);
    facts.userAdminWindow = static_cast<bool>(faxWindowLinks().userAdmin);
    facts.accountSetupWindow = static_cast<bool>(faxWindowLinks().accountSetup);
    facts.optionsWindow = static_cast<bool>(faxWindowLinks().localOptions);
    facts.ruleWizardWindow = static_cast<bool>(faxWindowLinks().ruleWizard);
    const std::string bin = CFaxAppUtils::getLocalBinDir();
    if (id == fax::cmdid::ARCHIVE_VIEWER)
        facts.archiveViewer = binProgramPresent(bin, kArchiveViewerProgram);
    if (id == fax::cmdid::FAX_EDITOR)
        facts.imageViewer = binProgramPresent(bin, kImageViewerProgram);
    return deskCommandEnabled(id, facts);
}

COrvexDeskDoc::~COrvexDeskDoc() {
    localPasswordLinks() = {};
    listFolderChooser() = nullptr;
    // Answers of log-ons still running find no document.
    m_self.reset();
    // Workers still running get cancel answers instead of waiting on the user-interface thread
    // while the server root and this document wait for them.
    m_shell->close();
    joinExpansions();
    ClearFaxFactories();
    CFaxDialFactory::SetFaxShell(nullptr);
    m_shell.reset();
}

void COrvexDeskDoc::initClientSession(const std::string& commandLine) {
    auto step = [](const char* name) {
        if (const auto& watch = faxLibraryLinks().startUpStep)
            watch(name);
    };
    // The print spooler is the system's business here: nothing to start.
    m_shell = std::make_unique<CFaxLibUI>(this);
    CFaxDialFactory::SetFaxShell(m_shell.get());
    step("shell");
    // The start's saves of the configuration (a new file, the command line's account, the
    // first store) reach the file in one write, before the window is shown.
    struct SaveHold {
        SaveHold() { FaxSettingsHelper::holdSaves(); }
        ~SaveHold() { FaxSettingsHelper::releaseSaves(); }
        SaveHold(const SaveHold&) = delete;
        SaveHold& operator=(const SaveHold&) = delete;
    };
    std::optional<SaveHold> hold(std::in_place);
    addCommandLineAccount(commandLine);
    step("account");
    InitFaxFactories(m_shell.get(), "", "");
    if (IFaxFolder* servers = GetServerFactoryFolder(); servers && servers->getChildCount() == 0) {
        // The wizard's changes are saved as the user makes them.
        hold.reset();
        runAccountSetup(1);
        hold.emplace();
        step("account setup");
    }
    if (IFaxFolder* inbox = linkedFolder(faxLibraryLinks().vaultGetDefaultInboxFolder))
        inbox->getUnreadCount();
    hold.reset();
    step("inbox");
}

void COrvexDeskDoc::addCommandLineAccount(const std::string& commandLine) {
    const auto account = parseCommandLineAccount(commandLine);
    if (!account)
        return;
    IConfigFactory* config = FaxSettingsHelper::getConfigFactory(m_shell.get(), "", "");
    IFaxConnectConfigVector* accounts = config ? config->getConnectConfigs() : nullptr;
    if (!accounts)
        return;
    for (int i = 0; i < accounts->count(); ++i)
        if (IFaxConnectConfig* existing = accounts->item(i);
            existing && existing->getHostName() == account->host &&
            existing->getLogin() == account->user)
            return;
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.host = account->host;
    data.login = account->user;
    data.password = account->password;
    try {
        data.port = std::stoi(account->port);
    } catch (...) {
        data.port = 0;
    }
    data.remember = true;
    accounts->add(&data);
}

// Folder events reach the views as update hints of the same number.
static_assert(HINT_FOLDER_CHANGED == IFaxShell::IFaxStatusListener::EVENT_CHANGED);
static_assert(HINT_CHILD_ADDED == IFaxShell::IFaxStatusListener::EVENT_CHILD_ADDED);
static_assert(HINT_CHILD_REMOVED == IFaxShell::IFaxStatusListener::EVENT_CHILD_REMOVED);
static_assert(HINT_CHILD_MOVED == IFaxShell::IFaxStatusListener::EVENT_CHILD_MOVED);
static_assert(HINT_CONTENT_CHANGED == IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED);
// The store's rebuild events reach the views as the store folder's selection, then its reload.
static_assert(HINT_SELECTION == IFaxShell::IFaxStatusListener::EVENT_REBUILDING);
static_assert(HINT_RELOAD_LIST == IFaxShell::IFaxStatusListener::EVENT_REBUILT);

int COrvexDeskDoc::onFolderEvent(int code, IFaxFolder* folder) {
    // Never inside a lock wait of the UI thread: the views it refills hold the records that the
    // waiting code works on.
    const int result = m_shell->gate().callOutsideWaits<int>(
        [this, code, folder] {
            // The last selected folder is never kept once it is gone.
            if (code == EVENT_CHILD_REMOVED && folder == m_lastSelected)
                m_lastSelected = nullptr;
            IShellFrame* frame = currentShellFrame();
            if (!frame)
                return 0;
            handleFrameMessage(*frame, {WM_FAX_UPDATEVIEWS, code, 0, folder, {}});
            // The event code is the views' update hint.
            UpdateAllViews(nullptr, code, folder);
            return 1;
        },
        0);
    if (code == EVENT_CHANGED && folder) {
        const int type = folder->getType();
        if (type >= IFaxFolder::TYPE_LOCAL_INBOX && type <= IFaxFolder::TYPE_LOCAL_DRAFT)
            m_shell->gate().post([] {
                if (IShellFrame* frame = currentShellFrame())
                    frame->showNotification(IFaxShell::STATUS_REMOVE_NEW_FAX, "");
            });
    }
    return result;
}

void COrvexDeskDoc::updateViews(int hint, CObject* object) {
    m_shell->gate().callOutsideWaits<int>(
        [this, hint, object] {
            UpdateAllViews(nullptr, hint, object);
            return 1;
        },
        0);
}

void COrvexDeskDoc::onFileReady(IFaxFile* file, const std::string& text) {
    // A receive rule's print step, told by the worker that keeps the fax: the record's local
    // file is fetched here, beside the UI thread, and printed on the named queue there. The
    // record lives only as long as this call.
    const auto& print = faxWindowLinks().printFaxFile;
    std::string path;
    if (!print || !GetLocalFaxFile(file, path))
        return;
    m_shell->gate().post([path, text] {
        if (const auto& printNow = faxWindowLinks().printFaxFile)
            printNow(nullptr, QString::fromStdString(path), QString::fromStdString(text));
    });
}

void COrvexDeskDoc::onSelectionChanged(CView* sender, const HintObject& object, bool force) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (std::holds_alternative<std::monostate>(object) || (folder && !*folder))
        return;
    if (folder && *folder == m_lastSelected && !force)
        return;
    if (folder && (*folder)->getType() == IFaxFolder::TYPE_LOCAL_OUTBOX) {
        IFaxFolder* parent = (*folder)->getParent();
        IFaxOptionConfig* opts = docOptions();
        if (parent && parent->getType() == IFaxFolder::TYPE_PERSONAL_STORE && opts &&
            !opts->getIsOffline())
            sendAndReceive(0, SENDRECV_SEND);
    }
    if ((folder ? *folder : nullptr) != m_lastSelected)
        ++m_selections;
    m_lastSelected = folder ? *folder : nullptr;
    UpdateAllViews(sender, HINT_SELECTION, object);
}

int COrvexDeskDoc::withArchiveFlags(int flags) {
    if (IFaxOptionConfig* opts = docOptions()) {
        if (opts->getAutoArchiveTime() != 0) {
            flags |= SENDRECV_ARCHIVE;
            if (opts->getAutoArchiveDel())
                flags |= SENDRECV_ARCHIVE_DELETE;
        }
    }
    return flags;
}

int COrvexDeskDoc::sendAndReceive(int server, int flags) {
    if (m_sendReceiveBusy)
        return 0;
    m_sendReceiveBusy = true;
    int word = server | flags;
    if (IFaxOptionConfig* opts = docOptions()) {
        if (opts->getForceSentRecv())
            word |= SENDRECV_OWN_SENT;
        if (opts->getDelRecvFile())
            word |= SENDRECV_DELETE_RECEIVED;
    }
    const int result = StartSendReceive(word);
    m_sendReceiveBusy = false;
    return result;
}

IFaxFolder* COrvexDeskDoc::selectFolder(int folderType) {
    // Without a local store there is nothing to choose from.
    if (!GetLocalFactoryFolder())
        return nullptr;
    CWinAppTarget* app = CWinAppTarget::instance();
    CFolderSelectDialog dialog(this, folderType, app ? app->m_pMainWnd : nullptr);
    return dialog.DoModal() == IDOK ? dialog.chosenFolder() : nullptr;
}

void COrvexDeskDoc::expandInBackground(IFaxFolder* node) {
    if (!node || isExpanding(node))
        return;
    // The worker only logs on; the node is expanded here once the session is open.
    auto task = std::make_unique<CWorkTask>();
    task->start(
        [node](std::stop_token) {
            LogonResult result;
            result.ok = ConnectServer(node, kLogonAskAndStatus) != 0;
            if (!result.ok)
                GetLastFaxErrorText(result.error);
            return result;
        },
        m_self, [this, node](const LogonResult& result) { onLoggedOn(node, result); });
    m_expansions.push_back({std::move(task), node, false, m_lastSelected, m_selections});
}

bool COrvexDeskDoc::isExpanding(IFaxFolder* node) const {
    return std::any_of(m_expansions.begin(), m_expansions.end(),
                       [node](const Expansion& e) { return e.node == node; });
}

bool COrvexDeskDoc::refreshAfterExpansion(IFaxFolder* node, bool byStatusPage) {
    for (Expansion& e : m_expansions)
        if (e.node == node) {
            e.refresh = byStatusPage ? Expansion::Refresh::StatusPage : Expansion::Refresh::Tree;
            return true;
        }
    return false;
}

std::string COrvexDeskDoc::takeRefreshFailure(IFaxFolder* node) {
    if (!node || node != m_failedNode)
        return {};
    m_failedNode = nullptr;
    return std::exchange(m_failedRefresh, {});
}

bool COrvexDeskDoc::deleteAfterExpansion(IFaxFolder* node) {
    for (Expansion& e : m_expansions)
        if (e.node == node) {
            e.deleteAfter = true;
            return true;
        }
    return false;
}

void COrvexDeskDoc::onLoggedOn(IFaxFolder* node, const LogonResult& result) {
    bool deleteAfter = false;
    auto refresh = Expansion::Refresh::None;
    IFaxFolder* selectedBefore = nullptr;
    unsigned selectionsBefore = 0;
    for (auto it = m_expansions.begin(); it != m_expansions.end(); ++it)
        if (it->node == node) {
            deleteAfter = it->deleteAfter;
            refresh = it->refresh;
            selectionsBefore = it->selectionsBefore;
            selectedBefore = it->selectedBefore;
            // Its answer is the worker's last step: the thread is ending.
            m_expansions.erase(it);
            break;
        }
    // The node may have gone while its log-on ran.
    IFaxFolder* root = GetServerFactoryFolder();
    bool present = false;
    for (int i = 0, n = root ? root->getChildCount() : 0; i < n && !present; ++i)
        present = root->getChild(static_cast<unsigned>(i)) == node;
    if (!present)
        return;
    if (deleteAfter) {
        if (!DeleteFolder(node, 0))
            ShowLastFaxError();
        return;
    }
    // The refresh asked meanwhile failed with this log-on.
    if (!result.ok && refresh == Expansion::Refresh::Tree)
        ShowFaxError(result.error);
    if (!result.ok && refresh == Expansion::Refresh::StatusPage) {
        m_failedNode = node;
        m_failedRefresh = result.error.empty() ? fax::platform::loadString(fax::strid::SYSTEM_ERROR)
                                               : result.error;
    }
    IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(node);
    if (result.ok && account && account->isLoggedIn())
        ExpandFolder(node);  // the session is open: nothing goes to the server
    // Opening a node selects it, unless the user has chosen another folder meanwhile: a late
    // answer never takes the selection from where the user has gone.
    if (m_lastSelected == node ||
        (m_lastSelected == selectedBefore && m_selections == selectionsBefore))
        onSelectionChanged(nullptr, node, true);
    else if (m_failedNode == node)
        UpdateAllViews(nullptr, HINT_FOLDER_CHANGED, node);  // its status page shows the failure
    m_failedNode = nullptr;
    m_failedRefresh.clear();
}

void COrvexDeskDoc::joinExpansions() {
    // All log-ons are asked to stop first, then each is joined as its task goes.
    for (Expansion& e : m_expansions)
        e.task->stop();
    m_expansions.clear();
}

int COrvexDeskDoc::showFolder(IFaxFolder* folder) {
    if (!folder)
        folder = selectFolder(0);
    if (!folder)
        return 0;
    UpdateAllViews(nullptr, HINT_SELECT_FOLDER, folder);
    return 1;
}

void COrvexDeskDoc::showNewFaxFolder(int kind) {
    const FaxLibraryLinks& links = faxLibraryLinks();
    switch (kind) {
        case IFaxShell::STATUS_NEW_FAX:
            showFolder(linkedFolder(links.vaultGetDefaultInboxFolder));
            break;
        case IFaxShell::STATUS_NEW_FAX_ALT:
            showFolder(linkedFolder(links.vaultGetDefaultFlowFolder));
            break;
        case IFaxShell::STATUS_POPUP_ALT: {
            IFaxFolder* sent = linkedFolder(links.vaultGetDefaultSentFolder);
            showFolder(sent);
            if (sent && sent->getFileCount() == 0)
                showFolder(linkedFolder(links.vaultGetDefaultFailedFolder));
            break;
        }
        default:
            break;
    }
}

void COrvexDeskDoc::previewFile(IFaxFile* record) {
    auto* app = dynamic_cast<COrvexDeskApp*>(CWinAppTarget::instance());
    CDocTemplate* preview = app ? app->getPreviewTemplate() : nullptr;
    const auto& bind = faxWindowLinks().previewFaxFile;
    if (!preview || preview->GetDocuments().empty() || !bind)
        return;
    CDocument* document = preview->GetDocuments().front();
    if (!record) {
        bind(document, nullptr, {});
        return;
    }
    // Server faxes are not fetched for a glance, nor plain listed files shown.
    const int origin = record->getOrigin();
    if (record->isFolderCategory(IFaxFolder::CATGORY_SERVER) ||
        origin == IFaxFile::ORIGIN_LOCAL_DOCUMENT || origin == IFaxFile::ORIGIN_ARCHIVE_FILE)
        return;
    std::string path;
    if (GetLocalFaxFile(record, path))
        bind(document, record, QString::fromStdString(path));
}

void COrvexDeskDoc::openFile(IFaxFolder* folder, IFaxFile* record, INavigatorView* navigator) {
    std::string path;
    if (!GetLocalFaxFile(record, path))
        return;
    const FaxWindowLinks& windows = faxWindowLinks();
    const QString file = QString::fromStdString(path);
    switch (record->getFolderType()) {
        case IFaxFolder::TYPE_LOCAL_FLOW:
            if (windows.openFaxFileEditor)
                windows.openFaxFileEditor(navigator, record, file, true);
            return;
        case IFaxFolder::TYPE_LOCAL_DRAFT:
            // A send draft opens in the send sheet; other drafts wait for their editor.
            if (file.endsWith(".dox", Qt::CaseInsensitive))
                if (auto* frame = dynamic_cast<CMainFrame*>(docMainWindow()))
                    frame->newSendSheet(record, path);
            return;
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
            if (windows.openArchiveBrowser)
                windows.openArchiveBrowser(file);
            return;
        default:
            if (windows.openFaxFileEditor)
                windows.openFaxFileEditor(navigator, record, file, false);
            // The list shows the fax as read now.
            if (record->getFolderType() == IFaxFolder::TYPE_LOCAL_INBOX)
                UpdateAllViews(nullptr, HINT_RELOAD_LIST, folder);
            return;
    }
}

int COrvexDeskDoc::runAccountSetup(int mode) {
    const auto& open = faxWindowLinks().accountSetup;
    if (!open)
        return 0;  // without the wizard, accounts come from the command line's account form
    return open(mainWidget(), mode) == kAccountSetupFinished ? 1 : 0;
}

void COrvexDeskDoc::reloadViews(CObject* object) {
    UpdateAllViews(nullptr, HINT_RELOAD_LIST, object);
}

void COrvexDeskDoc::startBinProgram(const char* program) {
    // A program that cannot be started is not reported.
    const std::filesystem::path path =
        std::filesystem::path(CFaxAppUtils::getLocalBinDir()) / program;
    QProcess::startDetached(QString::fromStdString(path.string()), {});
}

void COrvexDeskDoc::forceMoveInbox() {
    IFaxFolder* local = GetLocalFactoryFolder();
    IFaxFolder* store = local && local->getChildCount() > 0 ? local->getChild(0) : nullptr;
    IFaxFolder* inbox = store && store->getChildCount() > 0 ? store->getChild(0) : nullptr;
    if (!inbox)
        return;
    OwnedFaxFiles files;
    if (!ListInboxForMove(inbox, &files))
        ShowLastFaxError();
}

void COrvexDeskDoc::editAccountInfo(IFaxFolder* server) {
    IFaxConnectConfig* account = server ? FaxHostHelper::getConnectConifg(server) : nullptr;
    IFaxUser* users = server ? FaxHostHelper::getUserAccess(server) : nullptr;
    if (!account || !users) {
        ShowLastFaxError();
        return;
    }
    IFaxConnectConfig::ACCOUNT_DATA data;
    account->getAccountData(data);
    IFaxUser::USER_DATA found;
    if (!users->getUserByName(data.login, &found) || found.name != data.login) {
        ShowLastFaxError();
        return;
    }
    IFaxUser::USER_DATA copy = found;
    for (;;) {
        // The dialog compares the typed current password with the account's stored one.
        copy.password = data.password;
        CChangeUserPwdDlg dialog(&copy, server, docMainWindow());
        if (dialog.DoModal() != IDOK)
            return;
        // Unchanged: the appliance keeps it. The directory does not list passwords, so the
        // account's own counts as unchanged too.
        if (copy.password == found.password || copy.password == data.password)
            copy.password.clear();
        if (ModifyServerUser(server, &copy))
            return;
        ShowLastFaxError();
    }
}

void COrvexDeskDoc::openServerWebAdmin(IFaxFolder* server) {
    void* loaded = nullptr;
    if (!server || !LoadServerConfig(server, &loaded) || !loaded) {
        ShowLastFaxError();
        return;
    }
    // The settings belong to the server link.
    auto* settings = static_cast<IFaxHost::GLOBAL_PARAM*>(loaded);
    std::string address = settings->getEthIP();
    if (IFaxConnectConfig* account = FaxHostHelper::getConnectConifg(server)) {
        const std::string host = account->getHostName();
        if (host.size() > 1 && host.find('.', 1) != std::string::npos)
            address = host;
    }
    // Only a web address is opened: a host name that makes anything else is refused.
    const std::string link = openableLink("http://" + address);
    if (!link.empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(link), QUrl::StrictMode));
}

void COrvexDeskDoc::exportLogToExcel(IFaxFolder* logFolder) {
    std::vector<FaxFileHelper::LOG_DATA> records;
    if (!ReadFolderLog(logFolder, &records)) {
        ShowLastFaxError();
        return;
    }
    const std::string path = chooseFileName(
        mainWidget(), false, fax::platform::loadString(fax::strid::EXCEL_FILE_FILTER), "xls");
    if (path.empty())
        return;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(records.size());
    for (const FaxFileHelper::LOG_DATA& record : records)
        rows.emplace_back(record.fields.begin(), record.fields.end());
    // A workbook that cannot be written is not reported; an old file of that name stays.
    std::string error;
    static_cast<void>(CSheetWriter::Write(
        path, splitText(fax::platform::loadString(fax::strid::LOG_COLUMN_TITLES)), rows, error));
}

std::string COrvexDeskDoc::chooseStoreFile(bool open) {
    return chooseFileName(mainWidget(), open,
                          fax::platform::loadString(fax::strid::STORE_FILE_FILTER), "fsd");
}

void COrvexDeskDoc::importStoreFile(IFaxFolder* storeFile) {
    const std::string path = chooseStoreFile(true);
    if (!path.empty() && !ImportFaxData(storeFile, path))
        ShowLastFaxError();
}

void COrvexDeskDoc::exportStoreFile(IFaxFolder* storeFile) {
    // A failed export is not reported; the store file stays as it was.
    if (const std::string path = chooseStoreFile(false); !path.empty())
        static_cast<void>(ExportFaxData(storeFile, path));
}

void COrvexDeskDoc::moveStoreFile(IFaxFolder* storeFile) {
    // A failed move is not reported; the store file stays where it was.
    if (const std::string path = chooseStoreFile(false); !path.empty())
        static_cast<void>(MoveDataFile(storeFile, path));
}

std::string COrvexDeskDoc::getLocalPassword() {
    std::string entry;
    if (!readLocalPassword(entry))
        ShowLastFaxError();
    return entry;
}

bool COrvexDeskDoc::readLocalPassword(std::string& entry) {
    entry.clear();
    IFaxFolder* drafts = linkedFolder(faxLibraryLinks().vaultGetDefaultDraftFolder);
    if (!drafts)
        return true;
    OwnedFaxFiles files;
    if (!GetFolderFiles(drafts, "", &files))
        return false;
    for (const auto& file : files) {
        if (file->getLocalFileName() != kDocPasswordRecord)
            continue;
        std::string path;
        if (GetLocalFaxFile(file.get(), path)) {
            CTextManage().ReadTextFile(path, entry);
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        break;
    }
    return true;
}

bool COrvexDeskDoc::localPasswordMatchesOnce(const std::string& typed, const std::string& entry) {
    // The key derivation is slow on purpose: a pair that matched is not derived again.
    if (!m_matchedEntry.empty() && entry == m_matchedEntry && typed == m_matchedPassword)
        return true;
    if (!localPasswordMatches(typed, entry))
        return false;
    m_matchedEntry = entry;
    m_matchedPassword = typed;
    return true;
}

std::string COrvexDeskDoc::askLocalPassword() {
    CLocalPwd dialog(docMainWindow(), CLocalPwd::MODE_ASK);
    if (dialog.DoModal() != IDOK)
        return {};
    m_enteredPassword = dialog.m_password;
    return m_enteredPassword;
}

void COrvexDeskDoc::changeLocalPassword(IFaxFolder*) {
    CLocalPwd dialog(docMainWindow(), CLocalPwd::MODE_CHANGE);
    if (dialog.DoModal() != IDOK)
        return;
    const FaxLibraryLinks& links = faxLibraryLinks();
    IFaxFolder* drafts = linkedFolder(links.vaultGetDefaultDraftFolder);
    std::string stored;
    // A password that cannot be read is no empty one.
    if (!readLocalPassword(stored)) {
        ShowLastFaxError();
        return;
    }
    if (!localPasswordMatches(dialog.m_oldPassword, stored) ||
        dialog.m_password != fax::text::trim(dialog.m_repeat)) {
        const std::vector<std::string> texts =
            splitText(fax::platform::loadString(fax::strid::PASSWORD_ERRORS));
        QMessageBox::warning(
            mainWidget(), QString::fromStdString(fax::platform::loadString(fax::strid::APP_TITLE)),
            QString::fromStdString(texts.size() > 1 ? texts[1] : texts[0]));
        return;
    }
    const std::string entry = makeLocalPasswordEntry(dialog.m_password);
    if (!drafts || !links.vaultSaveFromLocal || entry.empty()) {
        ShowLastFaxError();
        return;
    }
    // The record takes its name from the file: the new entry replaces the old one in place.
    const std::string temp = CFaxAppUtils::getLocalTempDir() + kDocPasswordRecord;
    bool saved = static_cast<bool>(fax::platform::saveFile(temp, entry));
    saved = saved && links.vaultSaveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", temp) != 0;
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    if (!saved)
        ShowLastFaxError();
}
