#pragma once
// A server node's folders with those of the appliance's administration: the users, contacts and
// configuration folders beside the link's queue folders, and the operations that reach them.
// The server root is given one (borrowed) when the library makes it.

#include <string>
#include <vector>

#include "host/link/serverfolderfactory.h"

class CConfigFolderFactory : public CServerFolderFactory {
public:
    IFaxFolder* makeFolder(int slot, CFaxHost* node, CServerConnection* connection) override;
    IFaxUser* getUserAccess(IFaxFolder* users) override;
    IFaxDialLogic* getContactAccess(IFaxFolder* contacts) override;
    int getConfigParam(IFaxFolder* config, std::vector<std::string>& lines) override;
    int setConfigParam(IFaxFolder* config, std::vector<std::string>& first,
                       std::vector<std::string>& second, std::vector<std::string>& third) override;
};
