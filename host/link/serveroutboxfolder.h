#pragma once
// The outbox of a server node: the appliance's send queue ("sendq") and the place where fax
// jobs are created. A send record is submitted as one server job per destination; queued jobs
// are killed, suspended, interrupted, released and modified here.

#include <string>
#include <vector>

#include "host/link/serversendfilefolder.h"
#include "ifaxshell.h"

class CServerOutboxFolder : public CServerSendFileFolder, public IFaxProgressUI {
public:
    // Submission modes.
    static constexpr int SUBMIT_NEW = 0;       // new jobs, the group of the first job shared
    static constexpr int SUBMIT_EXISTING = 1;  // the record's own server job, again
    static constexpr int SUBMIT_RESEND = 2;    // new jobs in the server record's group

    // Submission results.
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_FAILED = 1;
    static constexpr int RESULT_OFFLINE = 3;
    static constexpr int RESULT_NO_NUMBER = 4;
    static constexpr int RESULT_BAD_NUMBER = 5;

    // Kind 16, path "sendq"; the node's connection is borrowed.
    CServerOutboxFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerOutboxFolder() override;

    // Forwarded to the shell while forwarding is on (the default).
    void onProgress(int current, int total, const std::string& caption, const std::string& text,
                    int keepShown) override;

    // Submits the record (it stays the caller's). The number of every job that the server
    // accepted is appended to jobIds (when given), also when a later step failed and the
    // result is not RESULT_OK, so that a caller never submits those destinations again. Every
    // batchSize destinations the send time moves batchDelay minutes later. RESULT_OFFLINE when
    // no logon was possible: a new record is then parked in the local outbox.
    int submitJob(IFaxFile* file, int mode, std::vector<std::string>* jobIds, int batchSize,
                  int batchDelay);
    // Submits a job read from a server queue again (SUBMIT_EXISTING or SUBMIT_RESEND), to go
    // now and to be killed after the client's kill time; a result as submitJob's.
    int submitFromNow(IFaxFile* job, int mode, std::vector<std::string>* jobIds);
    // The command sequence; inside submitJob's logon scope only.
    int sendJobs(IFaxFile* file, std::vector<std::string>& jobIds, int mode, int batchSize,
                 int batchDelay);

    bool killJob(IFaxFile* file);
    // Inside the caller's logon scope.
    bool suspendJob(IFaxFile* file);
    bool interruptJob(IFaxFile* file);
    bool releaseJob(IFaxFile* file);
    // Inside the caller's logon scope: re-reads the job, suspends it first when asked (else it
    // must be suspended already) and submits it again with a new send and kill time.
    bool modifyJob(IFaxFile* file, bool suspendFirst);
    // Brings the local store's copy of the job up to date.
    void refreshLocalCopy(IFaxFile* file);

    // The dial prefix that the content of a dial-prefix file stands for; empty when the content
    // holds anything but digit triples (a trailing part triple is ignored).
    static std::string readDialPrefix(const std::string& content);

protected:
    // 2 kills jobs by number (data: std::vector<std::string>* receiving "ok" or the reason per
    // number), 128 lists them; other actions are refused.
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    // 32 modifies (suspending every record first on older servers), 4096 mails; other actions
    // run the record loop.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    int doFileAction(IFaxFile* file, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    // Refuses (1416): jobs leave the send queue by being killed.
    int removeFile(IFaxFile* file) override;
    int setFileText(IFaxFile* file, const std::string& text) override;

private:
    int runJobControl(IFaxFile* file, const std::string& verb, bool ownScope);
    void keepLocalCopies(const std::vector<std::string>& jobIds);
    std::string dialPrefix();

    int m_forwardProgress = 1;
};
