#pragma once
// Base of the folders that show a server's send queues ("sendq", "doneq"): listing with the job
// format, jobs read and deleted by number through an embedded CServerJobAccess.

#include <string>
#include <vector>

#include "host/link/sendfunctionparam.h"
#include "host/link/serverfolder.h"
#include "host/link/serverjobaccess.h"

class CServerSendFileFolder : public CServerFileFolder, public ISendFunctionParam {
public:
    CServerSendFileFolder(IFaxFolder* parent, ENUM_TYPE type, CServerConnection* connection,
                          const std::string& path, unsigned captionId);
    ~CServerSendFileFolder() override;

    // See CServerJobAccess::fetchJob.
    IFaxFile* fetchJob(IFaxFile* file, const std::string& number);
    // Appends a new record (the caller's) for every number whose job can be read; TRUE.
    int fetchJobs(const std::vector<std::string>& numbers, std::vector<IFaxFile*>& files);
    // The reply to "JGRP" for the job's group; FALSE when the job or the group cannot be read.
    bool queryJobGroup(const std::string& number, const std::string& group, std::string& reply);

    std::string getJobCommand() override;
    std::string getParamCommand() override;
    int hasMultiLineParams() override;
    std::string getDeleteCommand() override;
    // Empty from server version 010300 on; before, the job's document unless the job's group
    // still shares it.
    std::string getDocumentToDelete(IFaxFile* file) override;

protected:
    CServerJobAccess& getJobAccess() { return m_jobAccess; }

    // 128 lists the jobs of the numbers into `files`; other actions are refused (1416).
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    using CServerFileFolder::doHandleFiles;
    // 128 reads the record's job again; other actions as the base.
    int doFileAction(IFaxFile* file, unsigned action, int subCode, const std::string& text,
                     void* data) override;
    int downloadFile(IFaxFile* file, std::string& localPath) override;
    std::string getListCommand() override;

private:
    CServerJobAccess m_jobAccess;
};
