#pragma once
// One store file shown as a folder, a child of the local store root: it holds the file's root
// accessor, builds the file's nine standard folders from its sub-storages and carries the
// store-file actions (remove, move the file, rename, compact, export, merge another file in).
// Its counters are those of the file's root storage, which every change below passes through.

#include <array>
#include <memory>
#include <string>

#include "vault/localfilefolder.h"

class IFaxVaultConfig;

class CFaxVault final : public CLocalFileFolder {
public:
    enum SLOT {
        SLOT_INBOX,
        SLOT_OUTBOX,
        SLOT_DRAFT,
        SLOT_SENT,
        SLOT_FAILED,
        SLOT_FLOW,  // received internal forwards
        SLOT_ARCHIVE,
        SLOT_TRASH,
        SLOT_FLOW_SENT,  // sent internal forwards
        SLOT_COUNT
    };
    // Sub-storage names of the slots.
    static const std::array<const char*, SLOT_COUNT> FOLDER_NAMES;

    // On the configured entry (borrowed: the root's list owns it). Opens the file, creates it
    // when there is none; a file that cannot be opened makes a leaf without folders.
    CFaxVault(IFaxFolder* parent, ENUM_TYPE type, IFaxShell* shell, IFaxVaultConfig* entry);
    // On a file that has no configuration entry (the copies a merge works on).
    CFaxVault(IFaxFolder* parent, ENUM_TYPE type, IFaxShell* shell, const std::string& path,
              const std::string& caption);
    ~CFaxVault() override;

    IFaxVaultConfig* getEntry() const { return m_entry; }
    // The folder of a slot, shown or not; null while the folders are not built.
    CLocalFileFolder* getFolder(SLOT slot) const { return m_slots[slot].folder; }
    // Closes the file and drops its folders, before the folder is removed (its object may go
    // only after its events).
    void closeFile();
    // Makes the archive folder a child (and sets the show-archive option); returns it.
    CLocalFileFolder* showArchive();

    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newDeletedFolderFile(const std::string& name, const std::string& trashText) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override;
    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;

    // Merges the records and subfolders of the source folder into the target (the trash
    // excepted); counters follow. FALSE at the first failure.
    [[nodiscard]] static int mergeFolder(CLocalFileFolder* target, CLocalFileFolder* source);

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    struct Slot {
        CLocalFileFolder* folder = nullptr;
        bool shown = false;
    };

    unsigned doGetAction() override;
    int onExpanding(int requested) override;

    void buildFolders();
    // Deletes the children and the hidden folders; nothing of the file stays open but the
    // root accessor.
    void dropFolders();
    void rebuild();
    [[nodiscard]] int moveFile(const std::string& path);
    int compactFile();
    [[nodiscard]] int mergeFile(const std::string& path);

    IFaxVaultConfig* m_entry = nullptr;
    std::array<Slot, SLOT_COUNT> m_slots{};
};
