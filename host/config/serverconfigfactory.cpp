#include "host/config/serverconfigfactory.h"

#include "common/faxerrorhelper.h"
#include "ifaxconnectconfig.h"

namespace {

constexpr int kKeyExchangeVersion = 10401;
constexpr int kClientUpdate = 5;

// The older generation has no raw key lines.
bool refuseRawLines() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "not support",
                                 "server version must >= 010401");
    return false;
}

}  // namespace

CServerConfigFactory::CServerConfigFactory(IFaxFolder* node, CServerConnection* connection)
    : CServerDataFolder(node, TYPE_SERVER_CONFIG, connection, "config", "config"),
      m_newer(std::make_unique<CServerConfigFolder010401>(node, connection)) {
    setState(STATE_LEAF);
}

CServerConfigFactory::~CServerConfigFactory() = default;

bool CServerConfigFactory::isNewer() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account != nullptr && account->getServerVersion() >= kKeyExchangeVersion;
}

IFaxFolder* CServerConfigFactory::currentFolder() const {
    return isNewer() ? m_newer.get() : m_older.get();
}

IServerConfig* CServerConfigFactory::currentConfig() const {
    return dynamic_cast<IServerConfig*>(currentFolder());
}

unsigned CServerConfigFactory::doGetAction() {
    IFaxFolder* folder = currentFolder();
    return folder != nullptr ? folder->getAction() : 0;
}

int CServerConfigFactory::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                         void* data) {
    if (IFaxFolder* folder = currentFolder())
        return folder->handleFolder(action, subCode, text, data);
    // The node raises the client update after each login; it leaves no error behind.
    if (action == ACTION_SERVER_SETTINGS && subCode == kClientUpdate)
        return 0;
    return CServerDataFolder::doHandleFolder(action, subCode, text, data);
}

IFaxHost::GLOBAL_PARAM* CServerConfigFactory::load() {
    if (IServerConfig* config = currentConfig())
        return config->load();
    CServerDataFolder::doHandleFolder(ACTION_SERVER_SETTINGS, 0, "", nullptr);
    return nullptr;
}

bool CServerConfigFactory::save() {
    if (IServerConfig* config = currentConfig())
        return config->save();
    return CServerDataFolder::doHandleFolder(ACTION_SERVER_SETTINGS, 1, "", nullptr) != 0;
}

bool CServerConfigFactory::setConfigParam(std::vector<std::string>& targets,
                                          std::vector<std::string>& keys,
                                          std::vector<std::string>& values) {
    if (!isNewer())
        return m_older ? currentConfig()->setConfigParam(targets, keys, values) : refuseRawLines();
    return m_newer->setConfigParam(targets, keys, values);
}

bool CServerConfigFactory::getConfigParam(std::vector<std::string>& lines) {
    if (!isNewer())
        return m_older ? currentConfig()->getConfigParam(lines) : refuseRawLines();
    return m_newer->getConfigParam(lines);
}
