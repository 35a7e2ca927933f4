#pragma once
// The attachment list of a send job. The document is the file the caller names; a caller's file
// is only read. Pages that must be turned or converted are written into working files that the
// list made itself, and only those, together with files handed over from the application's spool
// and temporary directories, are deleted with the list's items.

#include <memory>
#include <string>
#include <vector>

#include "ifaxsendfiledata.h"

class CFaxSendAttachFile : public IFaxSendFileData::IAttachFile {
public:
    // One file of the list. Deleting it deletes its working files: the added file when the list
    // made it, and source or added files inside the application's spool or temporary directory.
    class CFaxOneAttachFile {
    public:
        CFaxOneAttachFile() = default;
        virtual ~CFaxOneAttachFile();
        CFaxOneAttachFile(const CFaxOneAttachFile&) = delete;
        CFaxOneAttachFile& operator=(const CFaxOneAttachFile&) = delete;

        std::string givenPath;
        std::string addedPath;       // the file that becomes the document
        std::string sourcePath;      // the file as it was added
        std::string serverDocument;  // name on the appliance
        int fine = 0;
        bool madeAddedFile = false;  // the added file was written by the list (turned, converted)
        bool keepFiles = false;      // set when the list lets go of the item's files
    };

    CFaxSendAttachFile() = default;
    ~CFaxSendAttachFile() override;
    CFaxSendAttachFile(const CFaxSendAttachFile&) = delete;
    CFaxSendAttachFile& operator=(const CFaxSendAttachFile&) = delete;

    std::string getDocumentPath() override { return documentPath_; }
    std::string getFirstFile() override;
    std::string getServerDocument() override { return serverDocument_; }
    int convertToSendFile() override;
    int isPending() override;
    int queryStatus() override { return 0; }
    int isIdle() override;
    int getFine() override { return fine_; }
    void setFine(int fine) override { fine_ = fine; }
    void getPageSize(int* length, int* width) override;
    int hasServerDocument() override;
    int addFaxFile(const std::string& path) override;
    void detachAll() override;
    int addTiffFile(const std::string& path) override;
    void setServerDocument(const std::string& name) override { serverDocument_ = name; }

    // Deletes every item with its working files.
    void clear();
    void setPageSize(int length, int width);
    // Adds an item that only names a document on the appliance.
    void addServerDocument(const std::string& name, int fine);
    // TRUE when an item has a working copy but no added file yet.
    int hasWaitingItem() const;
    // Adds a copy of every item of `from`: its paths, server document name and fine flag. The
    // copied items get files of their own, so either list can go without the other losing its
    // document. False, adding nothing, with the last error set when a file cannot be copied.
    bool copyItems(const CFaxSendAttachFile& from);

private:
    int addFax(const std::string& path);
    int addTiff(const std::string& path);
    int convert();
    enum class PageCheck { Ready, NeedsConversion, Failed };

    void addItem(const std::string& path, int fine);
    // Checks every page of `path` for 204 dpi across and sets the fine flag from the first page.
    // Pages scanned the other way round are turned into a new working file, which becomes the
    // item's added file and `path`. Failed (last error set) for a damaged TIFF.
    PageCheck checkPages(CFaxOneAttachFile& item, std::string& path);
    // Makes `path` the item's added file, deleting the previous one when it was a working file.
    static void replaceAddedFile(CFaxOneAttachFile& item, const std::string& path, bool made);

    std::string documentPath_;
    std::string serverDocument_;
    int pageLength_ = 0;
    int pageWidth_ = 0;
    int fine_ = 0;
    std::vector<std::unique_ptr<CFaxOneAttachFile>> items_;
};
