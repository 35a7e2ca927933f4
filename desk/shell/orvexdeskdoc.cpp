/*
 * Holds the client session from constructor to destructor and runs the commands that need it: send
 * and receive rounds, folder selection, and folder expansion on worker threads. Start-up makes the
 * shell first, then stores the command line's account, then builds the factories on both. Library
 * events pass through the shell's gate on their way to the frame and the views, while selections
 * spread through UpdateAllViews. The destructor closes the shell before it joins the workers, and
 * clears the factories after that.
 */
#include "desk/shell/orvexdeskdoc.h"

#include <QCoreApplication>

#include "desk/shell/accountarg.h"
#include "desk/shell/faxfactories.h"
#include "desk/shell/faxlibui.h"
#include "desk/shell/filereportview.h"
#include "desk/shell/folderselectdialog.h"
#include "desk/shell/librarylinks.h"
#include "desk/shell/shellframe.h"
#include "desk/shell/viewhints.h"
#include "dial/faxdialfactory.h"
#include "faxsettingshelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxfolder.h"
#include "ifaxoptionconfig.h"

namespace {

constexpr int kCmdSendReceiveAll = 32823;
constexpr int kCmdSendAll = 32847;
constexpr int kCmdReceiveAll = 32848;
constexpr int kCmdFirstServer = 32849;
constexpr int kCmdLastServer = 32856;
constexpr int kCmdShowInbox = 32885;

IFaxOptionConfig* options() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

// A library link that is not set counts as no folder, so callers have one case to test instead of
// two.
template <class Fn>
IFaxFolder* linkedFolder(const Fn& fn) {
    return fn ? fn() : nullptr;
}

}  // namespace

COrvexDeskDoc::COrvexDeskDoc(const std::string& commandLine) {
    initClientSession(commandLine);
    onCommand(kCmdSendReceiveAll, [this] { sendAndReceive(0, SENDRECV_ALL); });
    // The ids become server numbers that start at 1: 32849 gives 1 and 32856 gives 8. The commands
    // not tied to one server pass 0.
    onCommandRange(kCmdFirstServer, kCmdLastServer, [this](unsigned id) {
        sendAndReceive(static_cast<int>(id) - (kCmdFirstServer - 1), SENDRECV_ALL);
    });
    onCommand(kCmdSendAll, [this] { sendAndReceive(0, SENDRECV_STATUS | SENDRECV_SEND); });
    onCommand(kCmdReceiveAll, [this] {
        sendAndReceive(0, withArchiveFlags(SENDRECV_STATUS | SENDRECV_RECEIVE | SENDRECV_INTERNAL));
    });
    onUpdate(kCmdShowInbox, [](CCmdUI& ui) {
        ui.Enable(static_cast<bool>(faxLibraryLinks().vaultGetDefaultInboxFolder));
    });
    onCommand(kCmdShowInbox,
              [this] { showFolder(linkedFolder(faxLibraryLinks().vaultGetDefaultInboxFolder)); });
    // The fax list's move and copy ask for their target here.
    CFaxFileReportView::folderChooser() = [this](int folderType) {
        return selectFolder(folderType);
    };
}

// The chooser captures this document, so it is cleared first, and the lowered flag makes expansion
// results still queued do nothing. The factories are cleared only when no expansion worker can be
// using them, and the shell goes last, after the dial factory has let go of it.
COrvexDeskDoc::~COrvexDeskDoc() {
    CFaxFileReportView::folderChooser() = nullptr;
    *m_alive = false;
    // Workers still running get cancel answers instead of waiting on the user-interface thread
    // while the server root waits for them.
    m_shell->close();
    joinExpansions(true);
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
    addCommandLineAccount(commandLine);
    step("account");
    // Comes after the account was added, so the factories start with a config that already holds
    // it.
    InitFaxFactories(m_shell.get(), "", "");
    if (IFaxFolder* servers = GetServerFactoryFolder(); servers && servers->getChildCount() == 0) {
        runAccountSetup(1);
        step("account setup");
    }
    if (IFaxFolder* inbox = linkedFolder(faxLibraryLinks().vaultGetDefaultInboxFolder))
        inbox->getUnreadCount();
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
    // Host and user together identify an account: when the pair exists, nothing is added and the
    // stored password and port stay as they are.
    for (int i = 0; i < accounts->count(); ++i)
        if (IFaxConnectConfig* existing = accounts->item(i);
            existing && existing->getHostName() == account->host &&
            existing->getLogin() == account->user)
            return;
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.host = account->host;
    data.login = account->user;
    data.password = account->password;
    // stoi throws for text that does not start with a number and for one too large for an int;
    // both give port 0. It ignores what follows the digits, so "5060x" gives 5060.
    try {
        data.port = std::stoi(account->port);
    } catch (...) {
        data.port = 0;
    }
    data.remember = true;
    accounts->add(&data);
}

// The views' answer is waited for and returned, with 0 as the fallback, also when there is no
// frame. The notification that may follow is posted instead, since its result is not needed.
int COrvexDeskDoc::onFolderEvent(int code, IFaxFolder* folder) {
    const int result = m_shell->gate().call<int>(
        [code, folder] {
            IShellFrame* frame = currentShellFrame();
            return frame ? handleFrameMessage(*frame, {WM_FAX_UPDATEVIEWS, code, 0, folder, {}})
                         : 0;
        },
        0);
    if (code == EVENT_CHANGED && folder) {
        const int type = folder->getType();
        // Relies on the local folder types from inbox to draft having values in one unbroken row.
        if (type >= IFaxFolder::TYPE_LOCAL_INBOX && type <= IFaxFolder::TYPE_LOCAL_DRAFT)
            m_shell->gate().post([] {
                if (IShellFrame* frame = currentShellFrame())
                    frame->showNotification(IFaxShell::STATUS_REMOVE_NEW_FAX, "");
            });
    }
    return result;
}

void COrvexDeskDoc::updateViews(int hint, CObject* object) {
    m_shell->gate().call<int>(
        [this, hint, object] {
            UpdateAllViews(nullptr, hint, object);
            return 1;
        },
        0);
}

void COrvexDeskDoc::onFileReady(IFaxFile*, const std::string&) {
    // Printing a received fax by a rule needs the page viewer; until it is part of the client
    // the rule's print step does nothing.
}

// An empty object or a null folder is ignored, and so is the folder selected last, unless force is
// set; expandInBackground sets it to refresh a folder that is already selected. An object that is
// not a folder clears m_lastSelected, so the next folder is reported even if it is the earlier
// one.
void COrvexDeskDoc::onSelectionChanged(CView* sender, const HintObject& object, bool force) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (std::holds_alternative<std::monostate>(object) || (folder && !*folder))
        return;
    if (folder && *folder == m_lastSelected && !force)
        return;
    // Selecting the outbox directly under the personal store starts a send round before the views
    // are told. An outbox elsewhere does not, and missing options prevent it just as being offline
    // does.
    if (folder && (*folder)->getType() == IFaxFolder::TYPE_LOCAL_OUTBOX) {
        IFaxFolder* parent = (*folder)->getParent();
        IFaxOptionConfig* opts = options();
        if (parent && parent->getType() == IFaxFolder::TYPE_PERSONAL_STORE && opts &&
            !opts->getIsOffline())
            sendAndReceive(0, SENDRECV_SEND);
    }
    m_lastSelected = folder ? *folder : nullptr;
    UpdateAllViews(sender, HINT_SELECTION, object);
}

// The delete flag is added only together with the archive flag, so it has no effect while the
// archive time is 0.
int COrvexDeskDoc::withArchiveFlags(int flags) {
    if (IFaxOptionConfig* opts = options()) {
        if (opts->getAutoArchiveTime() != 0) {
            flags |= SENDRECV_ARCHIVE;
            if (opts->getAutoArchiveDel())
                flags |= SENDRECV_ARCHIVE_DELETE;
        }
    }
    return flags;
}

int COrvexDeskDoc::sendAndReceive(int server, int flags) {
    // StartSendReceive may let events through, and a command or the timer could then come back
    // here; such a nested call gets 0 and starts nothing.
    if (m_sendReceiveBusy)
        return 0;
    m_sendReceiveBusy = true;
    // Server number and flags share one word, which relies on their using different bits.
    int word = server | flags;
    if (IFaxOptionConfig* opts = options()) {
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

// Finished workers are joined first, so a folder whose expansion is over can be expanded again,
// while one still at work is not started twice.
void COrvexDeskDoc::expandInBackground(IFaxFolder* folder) {
    joinExpansions(false);
    for (const Expansion& e : m_expansions)
        if (e.folder == folder)
            return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, alive = m_alive, folder, done] {
        ExpandFolder(folder);
        // Set before the result is queued, so the joinExpansions(false) in that call finds this
        // worker finished and removes it.
        done->store(true);
        // The rest runs on the application object's thread. The document may be gone by then, so
        // the shared flag, which the lambda keeps alive itself, is tested before this is touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, folder] {
                if (!*alive)
                    return;
                joinExpansions(false);
                onSelectionChanged(nullptr, folder, true);
            },
            Qt::QueuedConnection);
    });
    m_expansions.push_back({std::move(thread), folder, done});
}

void COrvexDeskDoc::finishExpansions() {
    for (const Expansion& e : m_expansions)
        while (!e.done->load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    joinExpansions(true);
}

// With all false a running expansion is passed over and not waited for; with all true the call
// blocks until each worker has ended.
void COrvexDeskDoc::joinExpansions(bool all) {
    for (auto it = m_expansions.begin(); it != m_expansions.end();) {
        if (!all && !it->done->load()) {
            ++it;
            continue;
        }
        // Destroying a std::thread that is still joinable ends the program, so the join has to
        // come before the erase.
        it->thread.join();
        it = m_expansions.erase(it);
    }
}

// A null folder opens the selection dialog, so a command whose library link gives no folder lets
// the user choose one. Cancelling it gives 0 and leaves the views alone.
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
            // When the sent folder holds no files, the selection moves on to the failed folder.
            if (sent && sent->getFileCount() == 0)
                showFolder(linkedFolder(links.vaultGetDefaultFailedFolder));
            break;
        }
        default:
            break;
    }
}

void COrvexDeskDoc::previewFile(IFaxFile*) {
    // The page preview belongs to the page viewer, which is not part of the client yet.
}

int COrvexDeskDoc::runAccountSetup(int) {
    // The account set-up wizard belongs to the appliance set-up, which is not part of the
    // client yet; accounts come from the command line's account form until then.
    return 0;
}
