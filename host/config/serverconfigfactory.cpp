#include "host/config/serverconfigfactory.h"

#include "common/faxerrorhelper.h"
#include "ifaxconnectconfig.h"

namespace {

constexpr int kKeyExchangeVersion = 10401;

}  // namespace

CServerConfigFactory::CServerConfigFactory(IFaxFolder* node, CServerConnection* connection)
    : CServerDataFolder(node, TYPE_SERVER_CONFIG, connection, "config", "config"),
      m_newer(std::make_unique<CServerConfigFolder010401>(node, connection)),
      m_older(std::make_unique<CServerConfigFolder010400>(node, connection, m_newer.get())) {
    setState(STATE_LEAF);
}

CServerConfigFactory::~CServerConfigFactory() = default;

bool CServerConfigFactory::isNewer() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account != nullptr && account->getServerVersion() >= kKeyExchangeVersion;
}

CServerDataFolder* CServerConfigFactory::currentFolder() const {
    if (isNewer())
        return m_newer.get();
    return m_older.get();
}

IServerConfig* CServerConfigFactory::currentConfig() const {
    if (isNewer())
        return m_newer.get();
    return m_older.get();
}

unsigned CServerConfigFactory::doGetAction() {
    return currentFolder()->getAction();
}

int CServerConfigFactory::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                         void* data) {
    return currentFolder()->handleFolder(action, subCode, text, data);
}

IFaxHost::GLOBAL_PARAM* CServerConfigFactory::load() {
    return currentConfig()->load();
}

bool CServerConfigFactory::save() {
    return currentConfig()->save();
}

bool CServerConfigFactory::setConfigParam(std::vector<std::string>& targets,
                                          std::vector<std::string>& keys,
                                          std::vector<std::string>& values) {
    return currentConfig()->setConfigParam(targets, keys, values);
}

bool CServerConfigFactory::getConfigParam(std::vector<std::string>& lines) {
    return currentConfig()->getConfigParam(lines);
}
