#pragma once
// The appliance's receive queue ("recvq"): received faxes listed, fetched, deleted, given a
// memo, marked new, forwarded to other users of the appliance and handed to the server root
// for resending, replying and mailing.

#include <string>
#include <vector>

#include "host/link/serverfolder.h"
#include "ifaxuser.h"

class CServerInboxFolder : public CServerFileFolder {
public:
    CServerInboxFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerInboxFolder() override;

    // Forwards every record to the users (asked for when null). With sub-code bit 2 a fax whose
    // owner cannot be changed goes to each user as an internal forward instead.
    int forwardToUsers(std::vector<IFaxFile*>* files, int subCode,
                       std::vector<IFaxUser::USER_DATA*>* users);
    // Gives the fax to the users; inside the caller's logon scope.
    int changeOwner(IFaxFile* file, std::vector<IFaxUser::USER_DATA*>* users);
    // Sends the fax to the user as an internal forward.
    int forwardAsFlow(IFaxFile* file, const IFaxUser::USER_DATA& user);

protected:
    // 0x10000 deletes and 0x400000 downloads by file name (data: std::vector<std::string>*
    // receiving one entry per name); other actions are refused.
    int doHandleFiles(std::vector<std::string> names, std::vector<IFaxFile*>* files,
                      unsigned action, int subCode, const std::string& text, void* data) override;
    // 1024 forwards to users (data: std::vector<IFaxUser::USER_DATA*>* or null), 2048 resends
    // (sub-code 0) or replies (1), 4096 mails; other actions run the record loop.
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string& text, void* data) override;
    // Marks the faxes this account has not seen yet as new.
    int afterList(std::vector<IFaxFile*>* files) override;
    int downloadFile(IFaxFile* file, std::string& localPath) override;
    int removeFile(IFaxFile* file) override;
    // Stores the memo on the appliance.
    int setFileText(IFaxFile* file, const std::string& text) override;
    std::string getListCommand() override;
};
