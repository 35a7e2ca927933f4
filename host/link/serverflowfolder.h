#pragma once
// The appliance's flow queue ("flowq"): internal forwards that hand a fax to another user of the
// same appliance. Lists, submits, fetches and deletes flow jobs and moves one into the local
// store.

#include <string>
#include <vector>

#include "host/link/sendfunctionparam.h"
#include "host/link/serverfolder.h"
#include "host/link/serverjobaccess.h"
#include "ifaxshell.h"

class CServerFlowFolder : public CServerFileFolder,
                          public IFaxProgressUI,
                          public ISendFunctionParam {
public:
    // Submission results.
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_FAILED = 1;
    static constexpr int RESULT_OFFLINE = 3;
    static constexpr int RESULT_NO_RECEIVER = 4;

    CServerFlowFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerFlowFolder() override;

    // Submits the flow record (it stays the caller's) in a logon scope of its own.
    int submitFlow(IFaxFile* file);
    // The command sequence for the first receiver; inside the caller's logon scope. The new job
    // number is appended to jobIds.
    int sendFlow(IFaxFile* file, std::vector<std::string>& jobIds);

    // Forwarded to the shell.
    void onProgress(int current, int total, const std::string& caption, const std::string& text,
                    int keepShown) override;

    std::string getJobCommand() override;
    std::string getParamCommand() override;
    int hasMultiLineParams() override;
    std::string getDeleteCommand() override;
    std::string getDocumentToDelete(IFaxFile* file) override;

protected:
    using CServerFileFolder::doHandleFiles;
    // 512 resends through the server root; other actions run the record loop.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    // 128 reads the job again, 0x800000 moves it into the local store; else the base.
    int doFileAction(IFaxFile* file, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    int downloadFile(IFaxFile* file, std::string& localPath) override;
    int removeFile(IFaxFile* file) override;
    int setFileText(IFaxFile* file, const std::string& text) override;
    std::string getListCommand() override;

private:
    [[nodiscard]] int moveToLocal(IFaxFile* file);

    CServerJobAccess m_jobAccess;
};
