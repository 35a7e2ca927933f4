#pragma once
// The two bases of the folders below a server node: CServerDataFolder for folders that hold
// subfolders or other data, CServerFileFolder for folders that show one server queue as
// records. Both carry the node's protocol access (CServerAccess) on the node's connection,
// which they borrow.

#include <string>
#include <vector>

#include "common/faxdatafolder.h"
#include "common/faxfilefolder.h"
#include "host/link/serveraccess.h"

class IFaxOptionConfig;
class IServerRootLinks;
class IServerSendLinks;
class IStorageFolderAccess;

class CServerDataFolder : public CFaxDataFolder, public CServerAccess {
public:
    // The caption is the resource string `captionId`.
    CServerDataFolder(IFaxFolder* parent, ENUM_TYPE type, CServerConnection* connection,
                      const std::string& path, unsigned captionId);
    CServerDataFolder(IFaxFolder* parent, ENUM_TYPE type, CServerConnection* connection,
                      const std::string& path, const std::string& caption);
    ~CServerDataFolder() override;

    // TRUE for the server category, else the base answer.
    int isCatgory(ENUM_CATGORY category) override;
};

class CServerFileFolder : public CFaxFileFolder, public CServerAccess {
public:
    // A leaf: a record folder never expands.
    CServerFileFolder(IFaxFolder* parent, ENUM_TYPE type, CServerConnection* connection,
                      const std::string& path, unsigned captionId);
    ~CServerFileFolder() override;

    int getFileCount() override;
    int getUnreadCount() override;
    int isCatgory(ENUM_CATGORY category) override;

    // Downloads a server file into `localPath` (in: a directory ending with "/", used when it
    // exists, else the temporary directory; out: the file's path). A ".ps" in the file name
    // becomes ".Tif" and an older file of that name is replaced. A server name that could leave
    // the directory is refused. FALSE with the reason in the last error.
    [[nodiscard]] bool downloadServerFile(const std::string& serverPath, std::string& localPath);

    // The server root above this folder; null when the tree has none.
    IServerRootLinks* getRootLinks();
    // The root's send roads, or null.
    IServerSendLinks* getSendLinks();
    // The root's links, or null.
    IStorageFolderAccess* getLocalAccess();
    IFaxOptionConfig* getOptionConfig();

protected:
    // Lists the server queue: one new record per parsed line (owned by the receiver).
    int doListFiles(std::vector<IFaxFile*>* files, const std::string& text) override;

    // Refuses (1416).
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    // Opens one logon scope and runs doFileAction on every record; TRUE when all succeeded.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;

    // Fetch the document (0x400000, data: std::vector<std::string>*, text: local directory),
    // delete (0x10000), set the text (0x200000, data: std::string*), keep a local copy
    // (0x800000); any other action fails with 1416.
    virtual int doFileAction(IFaxFile* file, unsigned action, int subCode, const std::string& text,
                             void* data);
    virtual int afterList(std::vector<IFaxFile*>* files);
    // Mails the records' documents through the server root; refuses (1416) without one.
    int mailThroughRoot(std::vector<IFaxFile*>* files, const std::string& text);
    virtual int downloadFile(IFaxFile* file, std::string& localPath) = 0;
    virtual int removeFile(IFaxFile* file) = 0;
    virtual int setFileText(IFaxFile* file, const std::string& text) = 0;
    // The listing format keyword ("JOBFMT", "RCVFMT", ...).
    virtual std::string getListCommand() = 0;

private:
    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    [[nodiscard]] int keepLocalCopy(IFaxFile* file);
};
