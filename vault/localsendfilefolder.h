#pragma once
// The send folders of a store file. The outbox keeps jobs made while no server could be reached
// (with their whole job in the offline block) and local copies of submitted jobs until the
// server has finished them; the sent and failed folders keep finished jobs. The outbox hands the
// job controls to the server access and takes the server link's reports of what became of each
// job (file action 256), also from the server link's worker threads.

#include "vault/localfilefolder.h"

#include "ifaxsendfiledata.h"

class CLocalSendFileFolder : public CLocalFileFolder {
public:
    CLocalSendFileFolder(IFaxFolder* parent, ENUM_TYPE type,
                         std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                         const std::string& path, const std::string& caption);

    // Stores a copy of a job (mask 7); a job known only from a queue listing is completed from
    // its server first.
    int addFile(IFaxFile* record, const std::string& path) override;
    // Offline jobs are rebuilt from their block, the others from their parameter text.
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 0; }

    // Stores a job with its offline block (mask 11); takes the block over in every case.
    [[nodiscard]] int saveOfflineFile(IFaxFile* record, IFaxSendFileData::IOfflineFile* block);

protected:
    // Resend through the server access; with sub-code bit 4 the local copies then go for good.
    int resend(std::vector<IFaxFile*>* files, int subCode, const std::string& text, void* data);
    // Subfolders (of the sent and failed folders) allow all folder actions.
    unsigned subfolderActions();

private:
    unsigned doGetAction() override { return 0; }
};

class CLocalOutboxFolder : public CLocalSendFileFolder {
public:
    CLocalOutboxFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                       IFaxShell* shell, const std::string& path, const std::string& caption);

protected:
    using CLocalFileFolder::doHandleFiles;
    // Job controls to the server access; 256 takes the server link's reports: data is a vector
    // of server records parallel to the records (null where the server has no such job).
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;

private:
    // One report: the local copy (or null: loaded by the server record's name) and the
    // server's job (or null: the server dropped it).
    int report(IFaxFile* local, IFaxFile* server);
    [[nodiscard]] int rewriteFrom(IFaxFile* source, const std::string& name);
};

class CLocalSentFolder : public CLocalSendFileFolder {
public:
    CLocalSentFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                     const std::string& path, const std::string& caption);
    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;

protected:
    using CLocalFileFolder::doHandleFiles;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;

private:
    unsigned doGetAction() override { return subfolderActions(); }
};

class CLocalFailedFolder : public CLocalSendFileFolder {
public:
    CLocalFailedFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                       IFaxShell* shell, const std::string& path, const std::string& caption);
    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;

protected:
    using CLocalFileFolder::doHandleFiles;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;

private:
    unsigned doGetAction() override { return subfolderActions(); }
};
