#pragma once
// The appliance's archive directory ("archive"): its zip files as plain file records, fetched
// and deleted as they are.

#include <string>
#include <vector>

#include "host/link/serverfolder.h"

class CServerArchFolder : public CServerFileFolder {
public:
    CServerArchFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerArchFolder() override;

protected:
    using CServerFileFolder::doHandleFiles;
    // Keeps the records whose file name ends in ".zip" (any case), in listed order.
    int afterList(std::vector<IFaxFile*>* files) override;
    int downloadFile(IFaxFile* file, std::string& localPath) override;
    int removeFile(IFaxFile* file) override;
    int setFileText(IFaxFile* file, const std::string& text) override;
    std::string getListCommand() override;
};
