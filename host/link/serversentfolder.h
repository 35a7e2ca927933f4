#pragma once
// The appliance's done queue ("doneq"): finished send jobs listed, their documents fetched, the
// jobs deleted with their documents, the account's own new entries marked and jobs sent again,
// directly through the node's outbox or through the client's send sheet.

#include <string>
#include <vector>

#include "host/link/serversendfilefolder.h"

class CServerOutboxFolder;

class CServerSentFolder : public CServerSendFileFolder {
public:
    CServerSentFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerSentFolder() override;

    // Opens the send sheet with a new record made from the done job; the job numbers of the
    // sheet's submission go to jobIds. With sub-code bit 2 a job that cannot be read is no
    // reason to stop.
    int resendJob(IFaxFile* file, int subCode, std::vector<std::string>* jobIds);
    // Submits the done job again as a new job in its group.
    int resendAsJob(IFaxFile* file);

protected:
    // By job number: 64 resends (data: std::vector<std::string>* receiving the new numbers),
    // 0x10000 deletes (data: "ok" or the reason per number), 0x400000 fetches the documents;
    // other actions are refused.
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    // 8 marks the account's own new entries, 64 resends (one record through the send sheet),
    // 4096 mails; other actions run the record loop.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    // 64 resends; with sub-code bit 4 the old job is then deleted.
    int doFileAction(IFaxFile* file, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    int removeFile(IFaxFile* file) override;
    int setFileText(IFaxFile* file, const std::string& text) override;

private:
    CServerOutboxFolder* getNodeOutbox();
    // Sets a fetched job to go now with the client's kill time and submits it in its group;
    // the first new job number goes to newJob.
    bool resubmit(IFaxFile* job, std::string* newJob);
    int markNew(std::vector<IFaxFile*>* files);
};
