#pragma once
// Internal forwards kept in a store file: one folder for those received, one for those sent.
// A forward arrives unread; sending one on (file action 512) goes to the server access.

#include "vault/localfilefolder.h"

class CLocalFlowFolder : public CLocalFileFolder {
public:
    CLocalFlowFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                     const std::string& path, const std::string& caption);

    int doHandleFile(IFaxFile* record, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    // Stores a flow job (server text and line, unread); its send part is completed from the server
    // first when it is known only from a listing.
    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 1; }

protected:
    using CLocalFileFolder::doHandleFiles;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
};
