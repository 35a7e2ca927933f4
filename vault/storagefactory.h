#pragma once
// The top of the local fax tree, one per process: its children are the store-file folders, one
// per storage-file entry of the client configuration, the person's own store first. Beside the
// folder interface it is the store's access for the server link (IStorageFolderAccess) and the
// root the folders below take the server access, the accounts and the lock from.
//
// Locking: every entry takes the store lock (recursive), so the user-interface thread and the
// server link's workers never act on a store file at the same time.

#include <functional>
#include <memory>
#include <string>

#include "common/faxdatafolder.h"
#include "istoragefolderaccess.h"
#include "vault/localstoreroot.h"

class CFaxVault;
class CLocalFileFolder;
class CStorageAccess;
class IConfigFactory;
class IFaxRuleConfigVector;
class IFaxVaultConfigVector;

// The per-person values ("personal.rec" in the person directory): one text stream per key in
// the file's root storage. Opened on first use and held open until the root goes.
class CPersonalRecordFile {
public:
    // Opens the file, creates it when there is none; a file that exists but cannot be opened
    // leaves the object without storage (reads empty, writes nothing).
    explicit CPersonalRecordFile(const std::string& path);
    ~CPersonalRecordFile();

    // Empty when the key is missing.
    void readValue(const std::string& key, std::string* value);
    [[nodiscard]] bool writeValue(const std::string& key, const std::string& value);
    // TRUE when the file was created by this object.
    int isNew() const { return m_new ? 1 : 0; }
    CStorageAccess* getStorage() const { return m_storage.get(); }

private:
    std::string m_path;
    std::unique_ptr<CStorageAccess> m_storage;
    bool m_new = false;
};

class CStorageFactory final : public CFaxDataFolder,
                              public IStorageFolderAccess,
                              public CLocalStoreRoot {
public:
    // Asked for a configured store file that is missing: the missing path in, TRUE with the
    // path of the file the user chose, FALSE when the user gave none. Unset: never chosen.
    using LocateFile = std::function<bool(const std::string& missing, std::string* chosen)>;

    // Longest record list kept in the value file, in characters.
    static constexpr std::size_t RECORD_LIST_LIMIT = 60000;
    // Size of the person's store file, in MiB, above which the user is warned.
    static constexpr unsigned long long WARN_SIZE_MIB = 800;

    // Takes the configuration lists (borrowed) and builds the store-file folders at once.
    CStorageFactory(IFaxShell* shell, IConfigFactory* config, LocateFile locate);
    ~CStorageFactory() override;

    int isCatgory(ENUM_CATGORY category) override;
    int handleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

    // IStorageFolderAccess
    IFaxFolder* getDefaultOutboxFolder() override;
    IFaxFolder* getDefaultInboxFolder() override;
    void notifyChanged(std::int32_t received, std::int32_t sent, std::int32_t sentState1,
                       std::int32_t sentState2, std::int32_t sentState3, std::int32_t archive,
                       std::int32_t flows, std::int32_t ownSent) override;
    std::string getRecordValue(const std::string& key) override;
    bool keepServerRecord(IFaxFile* record, const std::string& localPath, int folderKind) override;
    [[nodiscard]] bool saveOfflineJob(IFaxFile* sendRecord) override;

    // CLocalStoreRoot
    IServerFolderAccess* getServerAccess() override;
    IFaxConnectConfigVector* getConnectConfigs() override;
    IFaxOptionConfig* getOptionConfig() override;

    void setServerAccess(IServerFolderAccess* access);
    // The person's own store file (the first child); null before it is built.
    CFaxVault* getFirstStore();
    // The folder of a slot of the first store file, or null.
    CLocalFileFolder* getDefaultFolder(int slot);
    // Deletes the store-file folder and removes its configuration entry; the file stays.
    void removeStore(CFaxVault* store);
    // The folder whose full path (IFaxFolder::getFullPath) is the text, or null.
    IFaxFolder* findFolderByFullPath(const std::string& fullPath);
    // Imports the file as a record named `name` into the folder of that path (empty: the
    // default inbox for kind 4, the first store's drafts for kind 11) when its kind matches.
    [[nodiscard]] int saveFromLocal(int kind, const std::string& folderPath,
                                    const std::string& name, const std::string& file);

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    bool locate(const std::string& path, std::string* chosen);
    CFaxVault* addStore(const std::string& path, const std::string& caption, ENUM_TYPE type);
    // Opened again while it has no storage.
    CPersonalRecordFile* valueFile();
    // At start-up: a store file that could not be opened is reported with the reason (last
    // error and a popup).
    void reportUnopened(CFaxVault* store, const std::string& reason);
    void addRecordId(IFaxFile* record);
    bool keepRecord(IFaxFile* record, const std::string& localPath, int folderKind);
    bool keepReceived(IFaxFile* record, const std::string& localPath);
    // Starts a new person's store file and keeps the earlier ones as further store files.
    void archiveAutomatically();
    // Puts the name of the personal contact whose number sent the fax into its listing line,
    // when a rule asks for it.
    void putContactName(IFaxFile* record);
    void applyNotifyRules(IFaxFile* record);

    IFaxVaultConfigVector* m_vaults = nullptr;
    IFaxRuleConfigVector* m_rules = nullptr;
    IFaxConnectConfigVector* m_accounts = nullptr;
    IFaxOptionConfig* m_options = nullptr;
    IServerFolderAccess* m_serverAccess = nullptr;
    CFaxVault* m_firstStore = nullptr;
    std::unique_ptr<CPersonalRecordFile> m_valueFile;
    IConfigFactory* m_config;
    LocateFile m_locate;
};
