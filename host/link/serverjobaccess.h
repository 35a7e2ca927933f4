#pragma once
// Reads, writes and deletes the jobs of one job queue through the owning folder's protocol
// access, with the folder's keywords. A plain member of its folder; borrows both.

#include <string>

#include "ifaxsendfiledata.h"

class CServerFileFolder;
class IFaxFile;
class ISendFunctionParam;

class CServerJobAccess {
public:
    CServerJobAccess(CServerFileFolder* folder, ISendFunctionParam* param)
        : m_folder(folder), m_param(param) {}

    // The job `number` (or the record's own job) read from the server: the record refreshed,
    // or a new record owned by the caller. Null when it cannot be read; a job that does not
    // exist gives FAX_FAILED_FILENOTFOUND.
    IFaxFile* fetchJob(IFaxFile* file, const std::string& number);
    bool refreshJob(IFaxFile* file);
    // The job's document: its kind ("TIFF") and server path.
    bool getJobDocument(const std::string& number, std::string& kind, std::string& serverPath);
    // Downloads the job's document (localPath as CServerFileFolder::downloadServerFile).
    bool downloadJobDocument(IFaxFile* file, std::string& localPath);
    // Deletes the job and, where the folder names one, its document.
    bool deleteJob(IFaxFile* file);
    // The steps below run inside the caller's logon scope.
    // Uploads the record's document unless the server holds it already.
    [[nodiscard]] bool storeDocument(IFaxFile* file, IFaxSendFileData::IAttachFile* attach);
    // The sender: the record's own, else the account's display name.
    bool writeSender(IFaxSendFileData* data);
    // Resolution and page chopping.
    bool writePageParams(IFaxSendFileData* data);
    // The job's document; with link the server's own file is linked instead.
    bool writeDocument(const std::string& document, bool link);
    // The parameter lines of one destination; from the second destination on (index above 0)
    // only the lines that differ per destination.
    bool writeDestParams(const IFaxSendFileData::DEST_DATA& dest, IFaxSendFileData* data,
                         unsigned index);

private:
    bool sendParam(const std::string& keyword, const std::string& value);
    bool sendQuotedParam(const std::string& keyword, const std::string& value);

    CServerFileFolder* m_folder;
    ISendFunctionParam* m_param;
};
