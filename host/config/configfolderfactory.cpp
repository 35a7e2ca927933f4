/*
 * Makes the users, contacts and configuration folders by slot and leaves the other slots to the
 * base class. The access methods get such a folder back as a plain IFaxFolder and find its wider
 * interface with dynamic_cast, so a null folder or one of another kind gives a null result, or
 * missingFolder() in the two configuration calls.
 */
#include "host/config/configfolderfactory.h"

#include "host/config/iserverconfig.h"
#include "host/config/serverconfigfactory.h"
#include "host/config/servercontactfolder.h"
#include "host/config/serveruserfolder.h"
#include "host/link/faxhost.h"

IFaxFolder* CConfigFolderFactory::makeFolder(int slot, CFaxHost* node,
                                             CServerConnection* connection) {
    switch (slot) {
        case SLOT_USERS:
            return new CServerUserFolder(node, connection);
        case SLOT_CONTACTS:
            return new CServerContactFolder(node, connection);
        case SLOT_CONFIG:
            return new CServerConfigFactory(node, connection);
        default:
            return CServerFolderFactory::makeFolder(slot, node, connection);
    }
}

IFaxUser* CConfigFolderFactory::getUserAccess(IFaxFolder* users) {
    return dynamic_cast<CServerUserFolder*>(users);
}

IFaxDialLogic* CConfigFolderFactory::getContactAccess(IFaxFolder* contacts) {
    return dynamic_cast<CServerContactFolder*>(contacts);
}

int CConfigFolderFactory::getConfigParam(IFaxFolder* config, std::vector<std::string>& lines) {
    auto* folder = dynamic_cast<IServerConfig*>(config);
    if (!folder)
        return missingFolder();
    // load() runs first and must give a non-null result before any lines are asked for. The
    // conditional covers the whole && expression, so a failure of either call returns 0.
    return folder->load() != nullptr && folder->getConfigParam(lines) ? 1 : 0;
}

int CConfigFolderFactory::setConfigParam(IFaxFolder* config, std::vector<std::string>& first,
                                         std::vector<std::string>& second,
                                         std::vector<std::string>& third) {
    auto* folder = dynamic_cast<IServerConfig*>(config);
    if (!folder)
        return missingFolder();
    return folder->setConfigParam(first, second, third) ? 1 : 0;
}
