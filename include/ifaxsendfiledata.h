#pragma once
// Job data of a send record.

#include <string>

class IFaxSendFileData {
public:
    // The files that make up a send job's fax document. Owned by the job data; deleting it
    // deletes the list's working files. Not shared between threads.
    class IAttachFile {
    public:
        virtual ~IAttachFile() = default;
        // Local file that is uploaded to the appliance; empty when there is none.
        virtual std::string getDocumentPath() = 0;
        // The first item's working file; empty without items.
        virtual std::string getFirstFile() = 0;
        // The document's name on the appliance, once known.
        virtual std::string getServerDocument() = 0;
        // Makes the document a fax TIFF of 204 dpi across (turning or converting pages).
        // TRUE when it is ready; FALSE with the reason in the last error.
        virtual int convertToSendFile() = 0;
        // TRUE when no item has a server document name.
        virtual int isPending() = 0;
        // Always FALSE.
        virtual int queryStatus() = 0;
        // TRUE when no item has a server document name and no item is waiting.
        virtual int isIdle() = 0;
        // 0 normal resolution (98 dpi), 1 fine (196 dpi).
        virtual int getFine() = 0;
        virtual void setFine(int fine) = 0;
        // Page length as the job's parameters give it; page width code in millimetres.
        virtual void getPageSize(int* length, int* width) = 0;
        // TRUE when at least one item has a server document name.
        virtual int hasServerDocument() = 0;
        // Adds a fax page file (98-119 dpi down, or at least 196 dpi down with at most 219 dpi
        // across) and makes it the document. FALSE, adding nothing, for any other file.
        virtual int addFaxFile(const std::string& path) = 0;
        // Forgets every item, keeping their files on disk.
        virtual void detachAll() = 0;
        // Adds any document for conversion; the document path is not changed. FALSE only when
        // the file cannot be read.
        virtual int addTiffFile(const std::string& path) = 0;
        virtual void setServerDocument(const std::string& name) = 0;
    };
};
