#pragma once
// The client's library roots, made and wired once at start-up and cleared at shut-down, and the
// thin wrappers through which every part of the client runs a folder or record action. The
// wrappers add nothing: they return the library's result, whose reason on failure is in the
// last error; the caller reports it with ShowLastFaxError.

#include <memory>
#include <string>
#include <vector>

#include "ifaxconnectconfig.h"
#include "ifaxuser.h"

class IConfigFactory;
class IFaxFile;
class IFaxFolder;
class IFaxShell;

// Fills the local store's entries of the library table (FaxVault is part of the build).
void LinkLocalStore();
// Fills the archive library's entries of the library table (FaxLedger).
void LinkArchiveLibrary();

// Keeps the shell (borrowed; it outlives the roots) and makes the roots in order: configuration,
// servers, archives, local store; then hands each of the server root and the local store the
// other's access. Results are kept as they come, null included. UI thread, once.
void InitFaxFactories(IFaxShell* shell, const std::string& directory, const std::string& fileName);
// Stops the server root's workers (waiting for a running job), then clears the roots in order:
// configuration (saving the file), servers, local store, archives. The getters answer null
// afterwards.
void ClearFaxFactories();

IConfigFactory* GetConfigFactory();
IFaxFolder* GetServerFactoryFolder();
IFaxFolder* GetLocalFactoryFolder();
IFaxShell* GetFaxShell();

void GetLastFaxErrorText(std::string& text);
// The last error's message, or string 1379 when it has none, in the shell's message box.
void ShowLastFaxError();
// That text, or string 1379 when it is empty, in the shell's message box.
void ShowFaxError(std::string text);

int CompactDataFile(IFaxFolder* folder);
[[nodiscard]] int ExportFaxData(IFaxFolder* folder, const std::string& path);
int ImportFaxData(IFaxFolder* folder, const std::string& path);
int EmptyTrashFolder(IFaxFolder* folder);
[[nodiscard]] int MoveDataFile(IFaxFolder* folder, const std::string& newPath);
[[nodiscard]] int MoveFolder(IFaxFolder* folder, IFaxFolder* newParent);
int MoveFolderUp(IFaxFolder* folder);
int MoveFolderDown(IFaxFolder* folder);
[[nodiscard]] int RenameFolder(IFaxFolder* folder, const std::string& name);
// The new folder, or null when the action failed.
IFaxFolder* CreateFolder(IFaxFolder* parent, const std::string& name);
int DeleteFolder(IFaxFolder* folder, int permanently);
int ExpandFolder(IFaxFolder* folder);
// The records are new objects owned by the caller.
int GetFolderFiles(IFaxFolder* folder, const std::string& text, std::vector<IFaxFile*>* files);
// Records a listing hands over, held by their owner.
using OwnedFaxFiles = std::vector<std::unique_ptr<IFaxFile>>;
// As above, the records added to files.
int GetFolderFiles(IFaxFolder* folder, const std::string& text, OwnedFaxFiles* files);
// Lists the person's main inbox as if it held at most one record: the store offers to move its
// records into a dated subfolder. The option of that count is not touched. The records are
// added to files.
int ListInboxForMove(IFaxFolder* inbox, OwnedFaxFiles* files);
int ReadFolderLog(IFaxFolder* folder, void* records);
int ConnectServer(IFaxFolder* server, int flags);
int LoadServerConfig(IFaxFolder* server, void** settings);
[[nodiscard]] int SaveServerConfig(IFaxFolder* server);
int RunServerTest(IFaxFolder* server, void* job);
int RunServerBackup(IFaxFolder* server, void* job);
int RunServerUpgrade(IFaxFolder* server, void* job);
int DownloadServerAddressBook(IFaxFolder* server, void* out);
int UploadServerAddressBook(IFaxFolder* server);
int AddServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user);
int DeleteServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user);
int ModifyServerUser(IFaxFolder* server, IFaxUser::USER_DATA* user);
// Adds the account to the configuration and makes its server node, returned through node.
int AddServerFolder(IFaxConnectConfig::ACCOUNT_DATA* account, IFaxFolder** node);
// One send/receive run on the server root's workers with the configuration's rules; returns at
// once.
int StartSendReceive(int flags);
[[nodiscard]] int MoveFaxFiles(IFaxFolder* source, std::vector<IFaxFile*>* files,
                               IFaxFolder* target);
[[nodiscard]] int CopyFaxFiles(IFaxFolder* source, std::vector<IFaxFile*>* files,
                               IFaxFolder* target);
int SetFaxDescription(IFaxFolder* folder, std::vector<IFaxFile*>* files, void* data);
int GetLocalFaxFiles(IFaxFolder* folder, std::vector<IFaxFile*>* files,
                     std::vector<std::string>* paths);
// The first local path of the record; false for a null record, a failed action or no path.
int GetLocalFaxFile(IFaxFile* record, std::string& path);
int ReplyOrForwardFax(IFaxFile* received, int sub, const std::string& pageFile);
// The first account of the configuration that the record belongs to; null when none.
IFaxConnectConfig* FindFileConnectConfig(IFaxFile* record);
