#include "host/link/serverfolderfactory.h"

#include "common/faxerrorhelper.h"

namespace {
constexpr unsigned kStrUnsupportedFolderAction = 1372;
}

int CServerFolderFactory::missingFolder() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, kStrUnsupportedFolderAction, "");
    return 0;
}

IFaxFolder* CServerFolderFactory::makeFolder(int, CFaxHost*, CServerConnection*) {
    // The queue folders, and the users, contacts and configuration folders, are made here once
    // their classes are part of the library.
    return nullptr;
}

int CServerFolderFactory::submitJob(IFaxFolder*, IFaxFile*, int, std::vector<std::string>*, int,
                                    int) {
    missingFolder();
    return -1;
}

int CServerFolderFactory::fetchJob(IFaxFolder*, const std::string&, IFaxFile** job) {
    if (job)
        *job = nullptr;
    return missingFolder();
}

int CServerFolderFactory::submitFlow(IFaxFolder*, IFaxFile*, std::vector<std::string>*) {
    missingFolder();
    return -1;
}

IFaxUser* CServerFolderFactory::getUserAccess(IFaxFolder*) {
    return nullptr;
}

IFaxDialLogic* CServerFolderFactory::getContactAccess(IFaxFolder*) {
    return nullptr;
}

int CServerFolderFactory::getConfigParam(IFaxFolder*, std::vector<std::string>&) {
    return missingFolder();
}

int CServerFolderFactory::setConfigParam(IFaxFolder*, std::vector<std::string>&,
                                         std::vector<std::string>&, std::vector<std::string>&) {
    return missingFolder();
}
