/*
 * Fetches the appliance's transfer log into a temporary file and parses that file into the vector
 * the caller hands over as untyped data. doGetAction tells from the current account whether the
 * request is on offer, and doHandleFolder carries it out.
 */
#include "host/link/serverlogfolder.h"

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxconnectconfig.h"
#include "resources/stringids.h"

CServerLogFolder::CServerLogFolder(IFaxFolder* parent, CServerConnection* connection)
    : CServerDataFolder(parent, TYPE_SERVER_LOG, connection, "log", fax::strid::LOG_CAPTION) {}

CServerLogFolder::~CServerLogFolder() = default;

int CServerLogFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                     void* data) {
    if (action != ACTION_SERVER_LOG)
        return CFaxDataFolder::doHandleFolder(action, subCode, text, data);
    // data is cast without a check below, so the caller must pass exactly a vector of LOG_DATA;
    // null is refused with an error.
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    const std::string local = CFaxAppUtils::getLocalTempDir() + "xferfaxlog";
    // The log is read whole into memory.
    if (!retrieveFile("/etc/xferfaxlog", local, false, CServerConnection::TEXT_DOWNLOAD_BYTES))
        return 1;
    // The last argument follows the connection's character set: 1 for UTF-8, otherwise 0.
    return FaxFileHelper::readlog(local, static_cast<std::vector<FaxFileHelper::LOG_DATA>*>(data),
                                  getConnection()->usesUtf8() ? 1 : 0);
}

unsigned CServerLogFolder::doGetAction() {
    IFaxConnectConfig* account = getConnectConfig();
    if (!account || !account->isLoggedIn())
        return 0;
    return account->hasRight(IFaxConnectConfig::RIGHT_FAX_LOG) ? ACTION_SERVER_LOG : 0;
}
