#pragma once
// Received faxes kept in a store file: the standard inbox and the user's subfolders below it.
// A fax arrives unread with its server identity, receive-queue line, description and note. The
// server-side actions (distribution inside the company, reply, outside forward, mail) go to the
// server access. The inbox of the person's own store file offers, once it holds as many faxes
// as the option "MoveToSubFolderFileCount" says, to move them into a dated subfolder; a listing
// (action 128) with a sub-code from 1 on takes that count in place of the option.

#include "vault/localfilefolder.h"

class CLocalInboxFolder : public CLocalFileFolder {
public:
    CLocalInboxFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                      const std::string& path, const std::string& caption);

    int doHandleFile(IFaxFile* record, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    IFaxFolder* createChildFolder(std::unique_ptr<CStorageAccess> storage, const std::string& path,
                                  const std::string& caption) override;
    // Stores a received fax (mask 0x10037: unread).
    int addFile(IFaxFile* record, const std::string& path) override;
    IFaxFile* newFile(CStorageFileProperty* property) override;
    int canImport() override { return 1; }

protected:
    using CLocalFileFolder::doHandleFiles;
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;
    int doListFiles(std::vector<IFaxFile*>* files, const std::string& text) override;

private:
    unsigned doGetAction() override;
    // Writes the record object's texts and unread state over its stored header.
    [[nodiscard]] int rewrite(IFaxFile* record);
    int appendServerNote(IFaxFile* record);
    // The capacity question and the move into "Backup_<date>"; lists again after a move.
    // capacity: 0 for the option's.
    int applyCapacityRule(std::vector<IFaxFile*>* files, std::size_t first, int capacity);
    int listWithCapacity(std::vector<IFaxFile*>* files, const std::string& text, int capacity);
};
