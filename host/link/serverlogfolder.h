#pragma once
// The transfer log of one appliance, read on request (folder action 1024).

#include "host/link/serverfolder.h"

class CServerLogFolder : public CServerDataFolder {
public:
    // Kind 20, path "log"; the node's connection is borrowed.
    CServerLogFolder(IFaxFolder* parent, CServerConnection* connection);
    ~CServerLogFolder() override;

protected:
    // 1024 (data: std::vector<FaxFileHelper::LOG_DATA>*) downloads and reads the log; a log
    // that cannot be downloaded gives TRUE and no lines. Other actions: the base's.
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    // 1024 while logged in with right 12, else 0.
    unsigned doGetAction() override;
};
