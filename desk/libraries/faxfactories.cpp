/*
 * Connects the desktop program to the settings, host, ledger and vault libraries.
 * InitFaxFactories() obtains their root objects and keeps them in one process-wide record that the
 * getters and several commands read; ClearFaxFactories() takes them down again. Ledger and vault
 * are reached through optional links, so LinkLocalStore() and LinkArchiveLibrary() have to run
 * before InitFaxFactories(). The folder and server commands are thin typed fronts: they pack an
 * action, a sub-number and a data pointer into one generic handler call and give 0 or null when
 * the folder is missing.
 */
#include "desk/libraries/faxfactories.h"

#include <utility>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "desk/libraries/librarylinks.h"
#include "desk/viewer/fax/ledger/faxledgerhelper.h"
#include "faxsettingshelper.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "vault/faxvaulthelper.h"

namespace {

// Plain pointers that free nothing: the libraries' own clear functions end the objects. All are
// null before InitFaxFactories() and again after ClearFaxFactories().
struct Roots {
    IFaxShell* shell = nullptr;
    IConfigFactory* config = nullptr;
    IFaxFolder* servers = nullptr;
    IFaxFolder* archives = nullptr;
    IFaxFolder* local = nullptr;
};

Roots& roots() {
    static Roots r;
    return r;
}

// An unset link gives a value-initialised result (null for a pointer, 0 for a number, nothing for
// void), so callers need no test of their own. The link's return type must therefore be
// default-constructible.
template <class Fn, class... Args>
auto callLink(const Fn& fn, Args&&... args) -> decltype(fn(std::forward<Args>(args)...)) {
    if (fn)
        return fn(std::forward<Args>(args)...);
    return decltype(fn(std::forward<Args>(args)...))();
}

// The data pointer is untyped, so the compiler cannot check it: its real type depends on action
// and sub, for example a record list for ACTION_LIST_FILES but an IFaxFolder** for ACTION_ADD in
// CreateFolder().
int folderAction(IFaxFolder* folder, unsigned action, int sub, const std::string& text = "",
                 void* data = nullptr) {
    return folder ? folder->handleFolder(action, sub, text, data) : 0;
}

// The data argument differs by action here too: the target folder for a move or copy, a list of
// path strings for FILE_OPEN.
int fileAction(IFaxFolder* folder, std::vector<IFaxFile*>* files, unsigned action, void* data) {
    return folder ? folder->handleFiles(files, action, -1, "", data) : 0;
}

}  // namespace

FaxLibraryLinks& faxLibraryLinks() {
    static FaxLibraryLinks links;
    return links;
}

// Without this call the vault links stay empty, and InitFaxFactories() then leaves the local root
// null instead of failing.
void LinkLocalStore() {
    FaxLibraryLinks& links = faxLibraryLinks();
    links.vaultGetFactoryFolder = &FaxVaultHelper::getFactoryFolder;
    links.vaultClearFactory = &FaxVaultHelper::clearFactory;
    links.vaultGetLocalAccess = &FaxVaultHelper::getLocalAccess;
    links.vaultSetServerAccess = &FaxVaultHelper::setServerAccess;
    links.vaultGetDefaultInboxFolder = &FaxVaultHelper::getDefaultInboxFolder;
    links.vaultGetDefaultFlowFolder = &FaxVaultHelper::getDefaultFlowFolder;
    links.vaultGetDefaultSentFolder = &FaxVaultHelper::getDefaultSentFolder;
    links.vaultGetDefaultFailedFolder = &FaxVaultHelper::getDefaultSentFailFolder;
    links.vaultGetDefaultDraftFolder = &FaxVaultHelper::getDefaultDraftFolder;
    links.vaultSaveFromLocal = &FaxVaultHelper::saveFromLocal;
}

void LinkArchiveLibrary() {
    FaxLibraryLinks& links = faxLibraryLinks();
    links.ledgerGetFactoryFolder = &FaxLedgerHelper::getFactoryFolder;
    links.ledgerClearFactory = &FaxLedgerHelper::clearFactory;
}

// The configuration comes first because the three folder roots are made from it. Roots are stored
// one by one, so a startUpStep callback sees only those made so far: at "host" the servers root
// has been assigned while archives and local are still null on a first start.
void InitFaxFactories(IFaxShell* shell, const std::string& directory, const std::string& fileName) {
    Roots& r = roots();
    const FaxLibraryLinks& links = faxLibraryLinks();
    auto step = [&links](const char* name) { callLink(links.startUpStep, name); };
    r.shell = shell;
    r.config = FaxSettingsHelper::getConfigFactory(shell, directory, fileName);
    step("settings");
    r.servers = FaxHostHelper::getFactoryFolder(shell, r.config);
    step("host");
    r.archives = callLink(links.ledgerGetFactoryFolder, shell, r.config);
    step("ledger");
    r.local = callLink(links.vaultGetFactoryFolder, shell, r.config);
    step("vault");
    // Each side is handed the other's access object, which is why this waits until both roots have
    // been requested. With no vault linked, the first call does nothing and the host side receives
    // an empty value.
    callLink(links.vaultSetServerAccess, FaxHostHelper::getServerAccess());
    FaxHostHelper::setLocalAccess(callLink(links.vaultGetLocalAccess));
    step("wiring");
}

void ClearFaxFactories() {
    const FaxLibraryLinks& links = faxLibraryLinks();
    auto step = [&links](const char* name) { callLink(links.rootsClearedStep, name); };
    // Running send/receive jobs use the accounts and rules of the configuration: they end (and
    // are waited for) before the configuration is saved and deleted.
    FaxHostHelper::stopWorkers();
    step("workers");
    FaxSettingsHelper::clearFactory();
    step("settings");
    FaxHostHelper::clearFactory();
    step("host");
    callLink(links.vaultClearFactory);
    step("vault");
    callLink(links.ledgerClearFactory);
    // A late caller (a timer of a closing window) finds no root instead of a deleted one.
    roots() = Roots{};
    step("ledger");
}

IConfigFactory* GetConfigFactory() {
    return roots().config;
}

IFaxFolder* GetServerFactoryFolder() {
    return roots().servers;
}

IFaxFolder* GetLocalFactoryFolder() {
    return roots().local;
}

IFaxShell* GetFaxShell() {
    return roots().shell;
}

void GetLastFaxErrorText(std::string& text) {
    text = FaxErrorHelper::getErrorMessage();
}

void ShowLastFaxError() {
    ShowFaxError(FaxErrorHelper::getErrorMessage());
}

// Taken by value so that an empty text can be replaced by the general system error;
// ShowLastFaxError() relies on this when no message is recorded. Before start-up and after
// clearing there is no shell, and nothing is shown.
void ShowFaxError(std::string text) {
    if (text.empty())
        text = fax::platform::loadString(fax::strid::SYSTEM_ERROR);
    if (IFaxShell* shell = roots().shell)
        shell->showMessage(text.c_str(), 0, MB_OK, -1);
}

// ACTION_STORE_FILE serves three commands told apart by sub alone: 0 compacts, 1 exports to the
// path, 2 imports from it.
int CompactDataFile(IFaxFolder* folder) {
    return folderAction(folder, IFaxFolder::ACTION_STORE_FILE, 0);
}

int ExportFaxData(IFaxFolder* folder, const std::string& path) {
    return folderAction(folder, IFaxFolder::ACTION_STORE_FILE, 1, path);
}

int ImportFaxData(IFaxFolder* folder, const std::string& path) {
    return folderAction(folder, IFaxFolder::ACTION_STORE_FILE, 2, path);
}

int EmptyTrashFolder(IFaxFolder* folder) {
    return folderAction(folder, IFaxFolder::ACTION_EMPTY_TRASH, -1);
}

// ACTION_MOVE has four meanings here: sub -1 moves the data file to the path in text, 0 moves the
// folder up, 1 moves it down, and 2 moves it under the parent passed as data. A wrong sub asks for
// a different move without any compile error.
int MoveDataFile(IFaxFolder* folder, const std::string& newPath) {
    return folderAction(folder, IFaxFolder::ACTION_MOVE, -1, newPath);
}

int MoveFolder(IFaxFolder* folder, IFaxFolder* newParent) {
    return folderAction(folder, IFaxFolder::ACTION_MOVE, 2, "", newParent);
}

int MoveFolderUp(IFaxFolder* folder) {
    return folderAction(folder, IFaxFolder::ACTION_MOVE, 0);
}

int MoveFolderDown(IFaxFolder* folder) {
    return folderAction(folder, IFaxFolder::ACTION_MOVE, 1);
}

int RenameFolder(IFaxFolder* folder, const std::string& name) {
    return folderAction(folder, IFaxFolder::ACTION_RENAME, -1, name);
}

IFaxFolder* CreateFolder(IFaxFolder* parent, const std::string& name) {
    IFaxFolder* made = nullptr;
    // The new node comes back through the address of made. It is read only after a nonzero result,
    // and a handler that reports success without setting it still yields null.
    return folderAction(parent, IFaxFolder::ACTION_ADD, -1, name, &made) ? made : nullptr;
}

// Any nonzero value, not just 1, selects ACTION_DELETE; 0 sends ACTION_REMOVE.
int DeleteFolder(IFaxFolder* folder, int permanently) {
    return folderAction(folder, permanently ? IFaxFolder::ACTION_DELETE : IFaxFolder::ACTION_REMOVE,
                        -1);
}

int ExpandFolder(IFaxFolder* folder) {
    return folderAction(folder, IFaxFolder::ACTION_EXPAND, IFaxFolder::EXPAND_REQUESTED);
}

// Sends the same request as the overload for OwnedFaxFiles, but leaves the records as raw pointers
// in the caller's list.
int GetFolderFiles(IFaxFolder* folder, const std::string& text, std::vector<IFaxFile*>* files) {
    return folderAction(folder, IFaxFolder::ACTION_LIST_FILES, -1, text, files);
}

namespace {

// A listing's records, owned from the moment the library hands them over.
int listOwned(IFaxFolder* folder, int count, const std::string& text, OwnedFaxFiles* files) {
    std::vector<IFaxFile*> listed;
    const int result = folderAction(folder, IFaxFolder::ACTION_LIST_FILES, count, text, &listed);
    // Room for old and new entries is made first, for example 8 when 3 are present and 5 were
    // listed. Otherwise a reallocation failing halfway through the loop would leave the remaining
    // records without an owner.
    files->reserve(files->size() + listed.size());
    // New records are appended to what the list already holds, and taken over even when the result
    // is 0, so a partly filled listing is not lost.
    for (IFaxFile* record : listed)
        files->emplace_back(record);
    return result;
}

}  // namespace

int GetFolderFiles(IFaxFolder* folder, const std::string& text, OwnedFaxFiles* files) {
    return listOwned(folder, -1, text, files);
}

// Differs from GetFolderFiles() only in passing sub 1 instead of -1.
int ListInboxForMove(IFaxFolder* inbox, OwnedFaxFiles* files) {
    return listOwned(inbox, 1, "", files);
}

int ReadFolderLog(IFaxFolder* folder, void* records) {
    return folderAction(folder, IFaxFolder::ACTION_SERVER_LOG, -1, "", records);
}

int ConnectServer(IFaxFolder* server, int flags) {
    return folderAction(server, IFaxFolder::ACTION_OPEN_SESSION, flags);
}

// The handler gets the address of the caller's pointer, a void** passed as void*.
// ACTION_SERVER_SETTINGS is shared with the functions down to UploadServerAddressBook(), whose
// sub-numbers have to stay distinct: 0 to 4, then 6 and 7.
int LoadServerConfig(IFaxFolder* server, void** settings) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", settings);
}

int SaveServerConfig(IFaxFolder* server) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 1);
}

int RunServerTest(IFaxFolder* server, void* job) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 2, "", job);
}

int RunServerBackup(IFaxFolder* server, void* job) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 3, "", job);
}

int RunServerUpgrade(IFaxFolder* server, void* job) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 4, "", job);
}

int DownloadServerAddressBook(IFaxFolder* server, void* out) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 6, "", out);
}

int UploadServerAddressBook(IFaxFolder* server) {
    return folderAction(server, IFaxFolder::ACTION_SERVER_SETTINGS, 7);
}

// Adding, deleting and modifying send the same user record; only sub 0, 1 or 2 tells them apart.
int AddServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return folderAction(server, IFaxFolder::ACTION_USER_ADMIN, 0, "", user);
}

int DeleteServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return folderAction(server, IFaxFolder::ACTION_USER_ADMIN, 1, "", user);
}

int ModifyServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user) {
    return folderAction(server, IFaxFolder::ACTION_USER_ADMIN, 2, "", user);
}

int AddServerFolder(IFaxConnectConfig::ACCOUNT_DATA* account, IFaxFolder** node) {
    // The server root's record of action 1: the account in, the new node out.
    std::pair<IFaxConnectConfig::ACCOUNT_DATA*, IFaxFolder*> request{account, nullptr};
    const int ok = folderAction(roots().servers, IFaxFolder::ACTION_ADD, -1, "", &request);
    // Callers that do not want the node may pass null. On failure it is set to null, so no stale
    // pointer remains with the caller.
    if (node)
        *node = ok ? request.second : nullptr;
    return ok;
}

// The rules are looked up afresh for each run and are null when there is no configuration. Without
// a server root nothing starts and the result is 0.
int StartSendReceive(int flags) {
    IConfigFactory* config = roots().config;
    return folderAction(roots().servers, IFaxFolder::ACTION_SEND_RECEIVE, flags, "",
                        config ? config->getRules() : nullptr);
}

// The source folder handles the request and the target travels as its data, so a null source gives
// 0 while a null target is passed on to the handler.
int MoveFaxFiles(IFaxFolder* source, std::vector<IFaxFile*>* files, IFaxFolder* target) {
    return fileAction(source, files, IFaxFolder::FILE_MOVE, target);
}

int CopyFaxFiles(IFaxFolder* source, std::vector<IFaxFile*>* files, IFaxFolder* target) {
    return fileAction(source, files, IFaxFolder::FILE_COPY, target);
}

int SetFaxDescription(IFaxFolder* folder, std::vector<IFaxFile*>* files, void* data) {
    return fileAction(folder, files, IFaxFolder::FILE_SET_MEMO, data);
}

int GetLocalFaxFiles(IFaxFolder* folder, std::vector<IFaxFile*>* files,
                     std::vector<std::string>* paths) {
    return fileAction(folder, files, IFaxFolder::FILE_OPEN, paths);
}

// Asks through the record itself, so no folder is needed. The path is left untouched unless 1 is
// returned.
int GetLocalFaxFile(IFaxFile* record, std::string& path) {
    if (!record)
        return 0;
    std::vector<std::string> paths;
    // Success with an empty list counts as failure, since front() on an empty vector is undefined.
    if (!FaxFileHelper::handleFile(record, IFaxFolder::FILE_OPEN, -1, "", &paths) || paths.empty())
        return 0;
    path = paths.front();
    return 1;
}

int ReplyOrForwardFax(IFaxFile* received, int sub, const std::string& pageFile) {
    return received ? FaxFileHelper::handleFile(received, IFaxFolder::FILE_RESEND_EDITED, sub,
                                                pageFile, nullptr)
                    : 0;
}

IFaxConnectConfig* FindFileConnectConfig(IFaxFile* record) {
    IConfigFactory* config = roots().config;
    IFaxConnectConfigVector* accounts = config ? config->getConnectConfigs() : nullptr;
    // A missing configuration or account list makes the loop run zero times. Null entries are
    // skipped, and the first matching account wins.
    for (int i = 0; accounts && i < accounts->count(); ++i)
        if (IFaxConnectConfig* account = accounts->item(i);
            account && FaxFileHelper::isSameConnect(record, account))
            return account;
    return nullptr;
}
