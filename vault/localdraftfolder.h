#pragma once
// The user's unsent drafts, kept as plain files. importFile with an empty record name stores a
// new draft under the file's name (replacing one of that name); with a name it rewrites that
// draft's document.

#include "vault/localfilefolder.h"

class CLocalDraftFolder : public CLocalFileFolder {
public:
    CLocalDraftFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                      const std::string& path, const std::string& caption);

    int importFile(const std::string& name, const std::string& path) override;
    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;
    // Drafts come only from files: FALSE.
    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 1; }

private:
    unsigned doGetAction() override;
};
