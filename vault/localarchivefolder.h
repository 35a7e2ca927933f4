#pragma once
// Plain files copied from a server's archive. Subfolders may be moved, renamed and deleted into
// the trash, never deleted for good directly.

#include "vault/localfilefolder.h"

class CLocalArchiveFolder : public CLocalFileFolder {
public:
    CLocalArchiveFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                        IFaxShell* shell, const std::string& path, const std::string& caption);

    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;
    // Stores an archive file (mask 0x17: server identity, listing line, empty description).
    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 0; }

private:
    unsigned doGetAction() override;
};
