#pragma once
// The attachment list of a send job. Files handed to it are copied into the application's
// temporary directory first: the list turns, converts and finally deletes only those copies, never
// the file it was given.

#include <memory>
#include <string>
#include <vector>

#include "ifaxsendfiledata.h"

class CFaxSendAttachFile : public IFaxSendFileData::IAttachFile {
public:
    // One file of the list. Deleting it deletes its working files (source and added path).
    class CFaxOneAttachFile {
    public:
        CFaxOneAttachFile() = default;
        virtual ~CFaxOneAttachFile();
        CFaxOneAttachFile(const CFaxOneAttachFile&) = delete;
        CFaxOneAttachFile& operator=(const CFaxOneAttachFile&) = delete;

        std::string givenPath;       // the caller's file, never touched
        std::string addedPath;       // working file that becomes the document
        std::string sourcePath;      // working copy of the given file
        std::string serverDocument;  // name on the appliance
        int fine = 0;
        bool keepFiles = false;  // set when the list lets go of the item's files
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

private:
    int addFax(const std::string& path);
    int addTiff(const std::string& path);
    int convert();
    // Copies `path` into the working directory as a new item; false with the last error set.
    bool addItem(const std::string& path, int fine);
    // Checks every page for 204 dpi across, turning pages scanned the other way round, and
    // sets the fine flag from the first page. True when the document must be converted.
    bool pagesNeedConversion(const std::string& path);

    std::string documentPath_;
    std::string serverDocument_;
    int pageLength_ = 0;
    int pageWidth_ = 0;
    int fine_ = 0;
    std::vector<std::unique_ptr<CFaxOneAttachFile>> items_;
};
