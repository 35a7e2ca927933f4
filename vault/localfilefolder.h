#pragma once
// Base of every folder inside a store file: the store-file folder, the standard folders it
// builds and the user's subfolders below them. A folder owns one accessor on its own storage;
// each record is one stream of it, each subfolder one nested storage. The record and unread
// counters cover the folder and all its subfolders and live in the storage's state bits (low
// 16 bits records, high 16 bits unread); every change is written through at once and passed up
// to the store-file folder.
//
// Locking: the public entries (handleFolder, handleFiles, the record operations below) hold the
// store root's lock (CLocalStoreRoot) while they act; it is stepped aside while the server
// access runs. Others that call addFile or importFile directly hold the lock themselves.
// The folder events raised meanwhile reach the client once the lock is let go (CStoreLock).
// Failures return FALSE (or null) with the reason in FaxErrorHelper.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilefolder.h"
#include "framework.h"
#include "vault/storageaccess.h"

class CLocalStoreRoot;
class CStorageFileProperty;
class CStoreLock;
class IFaxSendFileData;
class IFaxConnectConfigVector;
class IFaxOptionConfig;
class IServerFolderAccess;

// The object of view hint 6: a local record has been opened and so marked read.
struct LOCAL_READ_DATA : public CObject {
    IFaxFolder* folder = nullptr;
    std::string name;  // the record's stream name
};

class CLocalFileFolder : public CFaxFileFolder {
public:
    // View hint sent with LOCAL_READ_DATA.
    static constexpr int HINT_LOCAL_READ = 6;
    // Storage value that marks a folder kept in the trash, and the prefix of such folders.
    static constexpr const char* TRASH_VALUE = "trash";

    // Takes over the accessor (may be null: the folder then holds nothing) and reads the
    // counters from its state bits.
    CLocalFileFolder(IFaxFolder* parent, ENUM_TYPE type, std::unique_ptr<CStorageAccess> storage,
                     IFaxShell* shell, const std::string& path, const std::string& caption);
    ~CLocalFileFolder() override;

    int getFileCount() override;
    int getUnreadCount() override;
    // TRUE for the local store's category, else the record folder's answer.
    int isCatgory(ENUM_CATGORY category) override;
    int handleFolder(unsigned action, int subCode, const std::string& text, void* data) override;
    int handleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files, unsigned action,
                    int subCode, const std::string& text, void* data) override;
    int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                    const std::string& text, void* data) override;

    // The accessor on this folder's storage (owned by the folder); null when it has none.
    CStorageAccess* getStorage() const { return m_storage.get(); }

    // Stores a record described by the property (document from its file path); long file
    // names are shortened first. Counts the record and its unread mark.
    [[nodiscard]] int storeFile(CStorageFileProperty* property);
    // Rewrites a stored record's header from the property and applies the unread change.
    int updateFile(CStorageFileProperty* property);
    // Marks one record read (read TRUE) or unread in the store and in the record object.
    int setFileRead(IFaxFile* record, int read);
    // The record stored under the name, or null. The caller owns it.
    IFaxFile* loadFile(const std::string& name);

    // The folder below the container whose full path, cut after its first ".fsd\", equals the
    // path (depth first); the container itself when none does.
    static IFaxFolder* findFolderByPath(IFaxFolder* container, const std::string& path);
    // The local time now in the format.
    static std::string localTime(const char* format);
    // The store-file folder that holds this folder (the ancestor just below the root).
    IFaxFolder* getStoreFolder();
    // The topmost ancestor.
    IFaxFolder* getRootFolder();
    // The captions from just below the store-file folder down to the folder, each followed by
    // "\"; stops at the first ancestor of type 1, 2 or 3.
    static std::string getCaptionPath(IFaxFolder* folder);
    // From the store-file folder above the start, follows the "\"-separated captions down;
    // null when a part is not found; an empty path gives the store-file folder.
    static IFaxFolder* findFolderByCaptionPath(IFaxFolder* start, const std::string& path);

    // The virtual operations below keep their declaration order (the slot order the kinds
    // rely on).
    virtual void addFileCount(int delta);
    // A change that would make the count negative is dropped.
    virtual void addUnreadCount(int delta);
    // Rewrites the named record with the file as its document; FALSE unless canImport.
    virtual int importFile(const std::string& name, const std::string& path);
    virtual int doHandleFile(IFaxFile* record, unsigned action, int subCode,
                             const std::string& text, void* data);
    // Makes and adds a subfolder of this folder's kind on the accessor; null (string 1372)
    // for kinds without subfolders.
    virtual IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                          const std::string& path, const std::string& caption);
    // Into the trash of this store file (toTrash), or for good.
    virtual int deleteFile(IFaxFile* record, int toTrash);
    // Stores a record of another folder as a new record with the document at the path.
    virtual int addFile(IFaxFile* record, const std::string& path) = 0;
    // The record that stands for a folder kept in the trash; null but in the trash.
    virtual IFaxFile* newDeletedFolderFile(const std::string& name, const std::string& trashText);
    // A record object built from a stored property, or null. The caller owns it.
    virtual IFaxFile* newFile(CStorageFileProperty* property) = 0;
    virtual int canImport() = 0;

protected:
    // Folder actions 1, 2, 4, 32, 64 and 128; the rest goes to the record folder.
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;
    int doListFiles(std::vector<IFaxFile*>* files, const std::string& text) override;
    // Mail goes to the server access; every other action runs doHandleFile on each record.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;

    // The store root above this folder, or null.
    CLocalStoreRoot* getStoreRoot();
    // The lock of the store root above, or the one shared by folders outside a store root.
    CStoreLock* storeLock();
    IServerFolderAccess* getServerAccess();
    IFaxConnectConfigVector* getConnectConfigs();
    IFaxOptionConfig* getOptionConfig();
    // Hands a file action as a whole to the server access, the store lock stepped aside.
    // FALSE (no error) without a server access; *handled tells whether there was one.
    int callServerAccess(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                         const std::string& text, void* data, bool* handled = nullptr);
    // Stores a job (name, path, server text, line) with `mask`; its send part, read by
    // `sendPart`, is completed from the server first (store lock stepped aside) when the job is
    // known only from a listing.
    [[nodiscard]] int storeJob(IFaxFile* record, const std::string& path,
                               IFaxSendFileData* (*sendPart)(IFaxFile*), std::uint32_t mask);
    // Sets what every stored record has: the record's name and server text, the document path
    // (none when empty) and the record line.
    static void describeRecord(IFaxFile* record, const std::string& path, const std::string& line,
                               CStorageFileProperty* property);
    // subfolderActions for a subfolder (its parent of this folder's type); ACTION_ADD alone for
    // the top folder of its type.
    unsigned topOrSubfolderActions(unsigned subfolderActions);
    // A user's subfolder: new subfolder, delete, delete for good, move, rename.
    static constexpr unsigned SUBFOLDER_ACTIONS = 0x67;
    // A new child folder of type Folder on the storage, added to the children (which own it).
    template <class Folder>
    IFaxFolder* addChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                               const std::string& caption) {
        auto* child = new Folder(this, std::move(storage), getFaxShell(), path, caption);
        addChild(child);
        return child;
    }
    // The trash of the store file that holds this folder, or null.
    CLocalFileFolder* findTrash();
    // The standard folder of a type in this store file, or null.
    CLocalFileFolder* findStoreFolder(ENUM_TYPE type);
    // Unread change when a record with mask `now` takes the place of one with mask `before`.
    static int unreadChange(std::uint32_t now, std::uint32_t before);
    // "%s\t%s\t%s\t%s\t%s" of the first field, three empty fields and the time now.
    static std::string trashLine(const std::string& first);

    // By names: always fails with string 1416.
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    int newSubFolder(const std::string& name, void* data);
    int removeSubFolder(CLocalFileFolder* child, unsigned action);
    [[nodiscard]] int moveSubFolder(CLocalFileFolder* child, IFaxFolder* target);
    [[nodiscard]] int renameSubFolder(CLocalFileFolder* child, const std::string& name);
    int transferFile(IFaxFile* record, CLocalFileFolder* target, bool move);
    [[nodiscard]] int localCopy(IFaxFile* record, void* data);
    int destroyFile(const std::string& name);

protected:
    // Runs on the parent with the child: the child's sub-storage goes into the trash.
    int folderToTrash(CLocalFileFolder* trash, CLocalFileFolder* child);
    // Drops the child objects before the storage is moved or renamed; their storages close at
    // once (the objects may go only after their events).
    void dropChildren();
    // Closes this folder's storage and its children's.
    void closeStorage();
    // Takes the counters from the storage's state bits again, after the file under this folder
    // was replaced.
    void readCounts();

private:
    std::atomic<int> m_unreadCount{0};
    std::atomic<int> m_fileCount{0};
    std::unique_ptr<CStorageAccess> m_storage;
};
