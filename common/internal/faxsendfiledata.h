#pragma once
// The data of a send job and its three text forms: the server's job listing line, the
// parameter text (the server's job-parameter answers, also kept by the local store) and an
// archived queue file; plus the offline block of a job parked in the local outbox.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/internal/faxsendattachfile.h"
#include "common/internal/listingmemory.h"
#include "common/internal/packedtexts.h"
#include "ifaxsendfiledata.h"

class CFaxSendFileData : public IFaxSendFileData, public fax::records::ListingAllocated {
public:
    // Size of the offline block.
    static constexpr unsigned kOfflineSize = 31192;

    // A job serialised into the offline block. The bytes start zeroed.
    class CFaxOfflineData : public IFaxSendFileData::IOfflineFile {
    public:
        CFaxOfflineData() { m_block.fill(0); }
        unsigned getSize() override { return kOfflineSize; }
        unsigned char* getData() override { return m_block.data(); }

    private:
        std::array<unsigned char, kOfflineSize> m_block;
    };

    // Normalisation modes of the three text forms.
    enum { MODE_PARAM = 0, MODE_QUEUE = 1, MODE_LIST = 2 };

    // Every field of a destination, the number first.
    using DestField = std::string DEST_DATA::*;
    static constexpr DestField kDestFields[] = {
        &DEST_DATA::number,   &DEST_DATA::subaddress, &DEST_DATA::receiver, &DEST_DATA::company,
        &DEST_DATA::location, &DEST_DATA::voice,      &DEST_DATA::external, &DEST_DATA::password};

    CFaxSendFileData();
    ~CFaxSendFileData() override;
    CFaxSendFileData(const CFaxSendFileData&) = delete;
    CFaxSendFileData& operator=(const CFaxSendFileData&) = delete;

    // Each fills data (a new object when null) from the text, keeps the text as the raw text
    // and returns data. What cannot be read keeps its default; only a line that is no job line
    // (fewer than the numeric fields, or no job number) gives null and leaves data as it was.
    static CFaxSendFileData* parseListLine(CFaxSendFileData* data, const std::string& line);
    static CFaxSendFileData* parseParamText(CFaxSendFileData* data, const std::string& text);
    static CFaxSendFileData* parseQueueFile(CFaxSendFileData* data, const std::string& text);
    // The job listing format of the server's job queues.
    static const std::string& getListFormat();

    // Sets state UNDEFINED and the status to the reason in the raw text, and parses it again.
    // False (nothing changed) when the raw text has no "STATUS:" or no "STATE:" line.
    bool markFailed(const std::string& reason);

    // Fills the block from this job. With strictPath, a document path that does not fit its
    // field fails (false, last error set); otherwise such a path is left out.
    bool writeOffline(unsigned char* block, bool strictPath);
    // Replaces this job's fields by those of a block (state, counters and job number reset).
    void readOffline(const unsigned char* block);

    // Non-interface members used by the record classes.
    CFaxSendAttachFile& attach();
    void setRawText(const std::string& text) { m_texts.setSource(text); }
    void setForm(int form) { m_form = form; }
    std::string getTagline() const { return m_texts.get(TEXT_TAGLINE); }
    void setTagline(const std::string& text) { m_texts.set(TEXT_TAGLINE, text); }
    std::string getExternal() const { return m_texts.get(TEXT_EXTERNAL); }
    // Replaces the destinations by one.
    void setSingleDest(const DEST_DATA& dest);
    // Destination i as stored (getDest puts the number in place of an empty external form).
    DEST_DATA getRawDest(unsigned index) const;
    // New job defaults: chop threshold 3.0, further ints -1, modem "any" and so on.
    void setNewJobDefaults();
    int getState() override { return m_state; }

    std::string getCommId() override { return m_texts.get(TEXT_COMMID); }
    int getGroupId() override { return m_groupid; }
    int getJobId() override { return m_jobid; }
    void setJobId(int id) { m_jobid = id; }
    std::string getJobType() override { return m_texts.get(TEXT_JOBTYPE); }
    int getDials() override { return m_ndials; }
    int getPages() override { return m_npages; }
    int getTries() override { return m_ntries; }
    int getTotalDials() override { return m_totdials; }
    int getTotalPages() override { return m_totpages; }
    int getTotalTries() override { return m_tottries; }
    std::string getClient() override { return m_texts.get(TEXT_CLIENT); }
    std::string getOwner() override { return m_texts.get(TEXT_OWNER); }
    std::string getStatus() override { return m_texts.get(TEXT_STATUS); }
    std::string getResolutionText() override { return m_texts.get(TEXT_RESOLUTION); }
    int getResolution() override;
    IAttachFile* getAttachFile() override { return &attach(); }
    unsigned getDestCount() override;
    void getDest(unsigned index, DEST_DATA* dest) override;
    void setDest(unsigned index, const DEST_DATA& dest) override;
    void addDest(const DEST_DATA& dest) override;
    void removeDest(unsigned index) override;
    void clearDests() override;
    std::int64_t getSendTime() override { return m_sendTime; }
    std::string getSendTimeText() override;
    unsigned addSendTime(std::int64_t seconds) override;
    void setSendTime(std::int64_t time) override { m_sendTime = time; }
    std::int64_t getKillTime() override { return m_killTime; }
    std::string getKillTimeText() override;
    void setKillTime(std::int64_t seconds) override { m_killTime = seconds; }
    int getSchedPri() override { return m_schedpri; }
    int getPriorityClass() override;
    void setPriorityClass(int priorityClass) override;
    int getMaxDials() override { return m_maxdials; }
    void setMaxDials(int value) override { m_maxdials = value; }
    int getMaxTries() override { return m_maxtries; }
    void setMaxTries(int value) override { m_maxtries = value; }
    int getNotify() override { return m_notifyCode; }
    std::string getNotifyText() override;
    void setNotify(int code) override { m_notifyCode = code; }
    int getPageChop() override { return m_pageChopCode; }
    std::string getPageChopText() override;
    void setPageChop(int code) override { m_pageChopCode = code; }
    std::string getJobTag() override { return m_texts.get(TEXT_JOBTAG); }
    void setJobTag(const std::string& text) override { m_texts.set(TEXT_JOBTAG, text); }
    std::string getNotifyAddr() override { return m_texts.get(TEXT_MAILADDR); }
    void setNotifyAddr(const std::string& address) override;
    std::string getFaxNumber() override { return m_texts.get(TEXT_FAXNUMBER); }
    void setFaxNumber(const std::string& number) override { m_texts.set(TEXT_FAXNUMBER, number); }
    std::string getSender() override { return m_texts.get(TEXT_SENDER); }
    void setSender(const std::string& sender) override { m_texts.set(TEXT_SENDER, sender); }
    std::string getModem() override { return m_texts.get(TEXT_MODEM); }
    void setModem(const std::string& modem) override { m_texts.set(TEXT_MODEM, modem); }
    double getChopThreshold() override { return m_chopThreshold; }
    bool isCover() override { return m_cover; }
    void setCover(bool cover) override { m_cover = cover; }
    std::string getCoverPage() override { return m_texts.get(TEXT_COVERPAGE); }
    void setCoverPage(const std::string& page) override { m_texts.set(TEXT_COVERPAGE, page); }
    std::string getFromCompany() override { return m_texts.get(TEXT_FROMCOMPANY); }
    void setFromCompany(const std::string& text) override { m_texts.set(TEXT_FROMCOMPANY, text); }
    std::string getFromLocation() override { return m_texts.get(TEXT_FROMLOCATION); }
    void setFromLocation(const std::string& text) override { m_texts.set(TEXT_FROMLOCATION, text); }
    std::string getFromVoice() override { return m_texts.get(TEXT_FROMVOICE); }
    void setFromVoice(const std::string& text) override { m_texts.set(TEXT_FROMVOICE, text); }
    std::string getComments() override { return m_texts.get(TEXT_COMMENTS); }
    void setComments(const std::string& text) override { m_texts.set(TEXT_COMMENTS, text); }
    std::string getRegarding() override { return m_texts.get(TEXT_REGARDING); }
    void setRegarding(const std::string& text) override { m_texts.set(TEXT_REGARDING, text); }
    std::string getRawText() override { return std::string(m_texts.source()); }
    int getForm() override { return m_form; }
    bool saveAsDefaults(IFaxOptionConfig* options) override;
    bool isAttachPending() override;

    // The send job's local tab line (owner name: the record's identity).
    std::string makeLocalLine(const std::string& ownerName) const;

protected:
    // parseListLine into `made`, a record its caller has just made (a derived one): read as a new
    // record, nothing of it kept. False for a line that is no job line.
    static bool parseNewListLine(CFaxSendFileData* made, const std::string& line);

private:
    // The texts of a job, kept in one buffer after the raw text they were read from.
    enum Text : std::size_t {
        TEXT_COVERPAGE,
        TEXT_FROMCOMPANY,
        TEXT_FROMLOCATION,
        TEXT_FROMVOICE,
        TEXT_COMMENTS,
        TEXT_REGARDING,
        TEXT_JOBTAG,
        TEXT_MAILADDR,
        TEXT_FAXNUMBER,
        TEXT_SENDER,
        TEXT_COMMID,
        TEXT_JOBTYPE,
        TEXT_CLIENT,
        TEXT_OWNER,
        TEXT_STATUS,
        TEXT_NUMBER,
        TEXT_RECEIVER,
        TEXT_EXTERNAL,
        TEXT_PASSWD,
        TEXT_SUBADDR,
        TEXT_COMPANY,
        TEXT_LOCATION,
        TEXT_VOICE,
        TEXT_DONEOP,
        TEXT_MODEM,
        TEXT_TAGLINE,
        TEXT_TSI,
        TEXT_USECCOVER,
        TEXT_NOTIFY,
        TEXT_PAGECHOP,
        TEXT_RESOLUTION,
        TEXT_CHOPTHRESHOLD,
        TEXT_STATE,
        TEXT_KILLTIME,
        TEXT_TTS,
        TEXT_FURTHER,
        TEXT_COUNT
    };
    struct NumberRow;
    struct TextRow;
    struct DestColumn;
    static const std::vector<NumberRow>& numberRows();
    static const std::vector<TextRow>& textRows();
    static const std::vector<DestColumn>& destColumns();

    static CFaxSendFileData* readListLine(CFaxSendFileData* data, const std::string& line,
                                          bool fresh);
    void parseLines(const std::string& text, int mode);
    bool storeKeyValue(const std::string& key, std::string_view value, int mode);
    void normalise(int mode);
    // The destination the job's own number, receiver and so on make.
    DEST_DATA fieldsDest() const;
    // The destinations as a list of their own, the one the fields make included.
    std::vector<DEST_DATA>& ownDests();
    int fine() const { return m_attach ? m_attach->getFine() : m_fine; }
    void setFine(int fine);

    fax::records::PackedTexts<TEXT_COUNT> m_texts;
    // Without a list, the one destination is the one the fields make (while m_fieldsDest).
    std::unique_ptr<std::vector<DEST_DATA>> m_dests;
    // Made when first asked for; until then the fine flag and page size are kept here.
    std::unique_ptr<CFaxSendAttachFile> m_attach;
    std::int64_t m_sendTime = 0;
    std::int64_t m_killTime = 0;
    int m_schedpri = 0, m_maxdials = 0, m_maxtries = 0;
    int m_notifyCode = 0, m_pageChopCode = 0;
    int m_groupid = 0, m_jobid = 0;
    int m_ndials = 0, m_npages = 0, m_ntries = 0;
    int m_state = 0;
    int m_totdials = 0, m_totpages = 0, m_tottries = 0;
    int m_pagelength = 0, m_pagewidth = 0;
    float m_chopThreshold = 3.0f;
    int m_desiredbr = 0, m_desiredec = 0, m_desiredst = 0;
    int m_minbr = 0;
    int m_retrytime = 0;
    int m_usexvres = 0;
    int m_form = 0;
    int m_fine = 0;
    // Carried only through the offline block.
    int m_further1 = 0, m_further2 = 0;
    bool m_cover = false;
    bool m_fieldsDest = false;
};
