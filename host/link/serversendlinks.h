#pragma once
// What the inbox, sent and flow folders need of the server root to send faxes again: resending
// and replying through the send sheet, and sending a record to a node. The root implements it
// beside IServerRootLinks; a folder finds it at the top of its tree. Records handed in stay the
// caller's unless said otherwise.

#include <string>
#include <vector>

#include "ifaxflowfiledata.h"

class IFaxFile;
class IFaxFolder;

class IServerSendLinks {
public:
    // Opens the send sheet with the records' documents for a new send.
    virtual int resendRecords(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                              const std::string& text) = 0;
    // Opens the send sheet addressed to the senders of the records.
    virtual int replyByFax(IFaxFolder* folder, std::vector<IFaxFile*>* records,
                           const std::string& text) = 0;
    // Hands a new send record to the send sheet, which takes it over. `node` is the server that
    // sends; job numbers go to jobIds when given.
    virtual int openSendSheet(IFaxFile* record, IFaxFolder* node, std::vector<std::string>* jobIds,
                              int ask, int cancelResult, IFaxFlowFileData::DEST_DATA* dest) = 0;
    // Sends the record (the caller's) through the node, as an internal forward when `dest` is
    // given. With `showSheet` nothing is sent: a sheet would keep the record, so only
    // openSendSheet may ask.
    virtual int sendFile(IFaxFile* record, IFaxFolder* node, std::vector<std::string>* jobIds,
                         int showSheet, int cancelResult, IFaxFlowFileData::DEST_DATA* dest) = 0;

protected:
    ~IServerSendLinks() = default;
};
