#pragma once
// Everything deleted from the other folders of the same store file: records wrapped whole
// (header and document) as plain-file records, and folders kept as whole storages "trash<n>"
// that carry a value "trash" with their former place. Entries are restored to where they came
// from or deleted for good; emptying deletes them all.

#include "vault/localfilefolder.h"

class CLocalTrashFolder : public CLocalFileFolder {
public:
    CLocalTrashFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                      const std::string& path, const std::string& caption);

    // Restore (0x20000) besides the record operations; both deletions are for good here.
    int doHandleFile(IFaxFile* record, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    // Nothing is stored here but by deletion: FALSE.
    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newDeletedFolderFile(const std::string& name, const std::string& trashText) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 0; }

protected:
    // Adds action 8: empty the trash.
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;
    // The wrapped records, then one entry per deleted folder.
    int doListFiles(std::vector<IFaxFile*>* files, const std::string& text) override;

private:
    unsigned doGetAction() override { return ACTION_EMPTY_TRASH; }
    int empty();
    [[nodiscard]] int restore(IFaxFile* entry);
    [[nodiscard]] int restoreFolder(const std::string& element, const std::string& place);
    [[nodiscard]] int restoreRecord(const std::string& element, const std::string& place);
};
