#pragma once
// The data of a send job: every job parameter, the destinations, the attachment list and the
// cover texts. Reached through FaxFileHelper::getSendFileProperty; owned by its record.

#include <cstdint>
#include <string>

class IFaxOptionConfig;

class IFaxSendFileData {
public:
    // One destination of a job.
    struct DEST_DATA {
        virtual ~DEST_DATA() = default;
        std::string number;
        std::string subaddress;
        std::string receiver;
        std::string company;
        std::string location;
        std::string voice;
        std::string external;
        std::string password;
    };

    // The files that make up a send job's fax document. Owned by the job data; deleting it
    // deletes the working files the list made or was handed from the application's own
    // directories, never a caller's file elsewhere. Not shared between threads.
    class IAttachFile {
    public:
        virtual ~IAttachFile() = default;
        // Local file that is uploaded to the appliance; empty when there is none.
        virtual std::string getDocumentPath() = 0;
        // The first item's file as it was added; empty without items.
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

    // A send job serialised into a fixed block for the local store's outbox. Made by FaxCore,
    // deleted by its holder.
    class IOfflineFile {
    public:
        virtual ~IOfflineFile() = default;
        virtual unsigned getSize() = 0;
        virtual unsigned char* getData() = 0;
    };

    virtual ~IFaxSendFileData() = default;
    virtual std::string getCommId() = 0;
    virtual int getGroupId() = 0;
    virtual int getJobId() = 0;
    virtual std::string getJobType() = 0;
    virtual int getDials() = 0;
    virtual int getPages() = 0;
    virtual int getTries() = 0;
    virtual int getTotalDials() = 0;
    virtual int getTotalPages() = 0;
    virtual int getTotalTries() = 0;
    virtual std::string getClient() = 0;
    virtual std::string getOwner() = 0;
    virtual std::string getStatus() = 0;
    // Job state 0 to 8; the last two end a job.
    static constexpr int STATE_DONE = 7;
    static constexpr int STATE_FAILED = 8;
    virtual int getState() = 0;
    virtual std::string getResolutionText() = 0;
    // 98 or 196, from the attachment list's fine flag.
    virtual int getResolution() = 0;
    // The embedded attachment list.
    virtual IAttachFile* getAttachFile() = 0;
    virtual unsigned getDestCount() = 0;
    // Index below getDestCount (the caller checks).
    virtual void getDest(unsigned index, DEST_DATA* dest) = 0;
    virtual void setDest(unsigned index, const DEST_DATA& dest) = 0;
    virtual void addDest(const DEST_DATA& dest) = 0;
    virtual void removeDest(unsigned index) = 0;
    virtual void clearDests() = 0;
    // Seconds since 1970; 0 means now.
    virtual std::int64_t getSendTime() = 0;
    virtual std::string getSendTimeText() = 0;
    // Returns the low word of the new send time.
    virtual unsigned addSendTime(std::int64_t seconds) = 0;
    virtual void setSendTime(std::int64_t time) = 0;
    // Kill duration in seconds.
    virtual std::int64_t getKillTime() = 0;
    virtual std::string getKillTimeText() = 0;
    virtual void setKillTime(std::int64_t seconds) = 0;
    virtual int getSchedPri() = 0;
    // 0 normal (199), 1 high (127), 2 urgent (110).
    virtual int getPriorityClass() = 0;
    virtual void setPriorityClass(int priorityClass) = 0;
    virtual int getMaxDials() = 0;
    virtual void setMaxDials(int value) = 0;
    virtual int getMaxTries() = 0;
    virtual void setMaxTries(int value) = 0;
    virtual int getNotify() = 0;
    virtual std::string getNotifyText() = 0;
    virtual void setNotify(int code) = 0;
    virtual int getPageChop() = 0;
    virtual std::string getPageChopText() = 0;
    virtual void setPageChop(int code) = 0;
    virtual std::string getJobTag() = 0;
    virtual void setJobTag(const std::string& text) = 0;
    virtual std::string getNotifyAddr() = 0;
    virtual void setNotifyAddr(const std::string& address) = 0;
    virtual std::string getFaxNumber() = 0;
    virtual void setFaxNumber(const std::string& number) = 0;
    virtual std::string getSender() = 0;
    virtual void setSender(const std::string& sender) = 0;
    virtual std::string getModem() = 0;
    virtual void setModem(const std::string& modem) = 0;
    virtual double getChopThreshold() = 0;
    virtual bool isCover() = 0;
    virtual void setCover(bool cover) = 0;
    virtual std::string getCoverPage() = 0;
    virtual void setCoverPage(const std::string& page) = 0;
    virtual std::string getFromCompany() = 0;
    virtual void setFromCompany(const std::string& text) = 0;
    virtual std::string getFromLocation() = 0;
    virtual void setFromLocation(const std::string& text) = 0;
    virtual std::string getFromVoice() = 0;
    virtual void setFromVoice(const std::string& text) = 0;
    virtual std::string getComments() = 0;
    virtual void setComments(const std::string& text) = 0;
    virtual std::string getRegarding() = 0;
    virtual void setRegarding(const std::string& text) = 0;
    // The text the data was parsed from.
    virtual std::string getRawText() = 0;
    // 0 parsed from a listing line, 1 from a parameter text or a queue file.
    virtual int getForm() = 0;
    // Makes this job's kill time, tries, notify, page chop and resolution the user's defaults.
    virtual bool saveAsDefaults(IFaxOptionConfig* options) = 0;
    // True when no attachment has a server document yet.
    virtual bool isAttachPending() = 0;
};
