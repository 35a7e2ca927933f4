/*
 * Routes configuration calls to one of two folders by the account's server version. Loading,
 * saving and the key exchange go through withVersion, which opens a session when the version is
 * still 0 and only then runs the call. The call itself picks the folder, so the choice rests on
 * the version known after the logon. Both folders live as long as this object, whichever one is in
 * use.
 */
#include "host/config/serverconfigfactory.h"

#include "common/faxerrorhelper.h"
#include "host/link/serverconnection.h"
#include "host/link/serverlogon.h"
#include "ifaxconnectconfig.h"

namespace {

// Version 010401 as a decimal number; a leading zero would make C++ read it as octal, which is
// 4353.
constexpr int kKeyExchangeVersion = 10401;

}  // namespace

// The older folder is given the newer one's pointer, so m_newer has to be declared, and thus
// built, before m_older.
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

template <class Result, class Call>
Result CServerConfigFactory::withVersion(Result failed, Call call) {
    IFaxConnectConfig* account = getConnectConfig();
    // Inside another exchange (the node's own login) the session is the one being made.
    if (account == nullptr || account->getServerVersion() > 0 ||
        getConnection()->getNestingCount() > 0)
        return call();
    // The scope has to outlive the call, which runs inside the session it holds.
    const auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    return scope->isOpen() ? call() : failed;
}

// No session is opened here: while the version is unknown, or without an account, the older folder
// answers.
unsigned CServerConfigFactory::doGetAction() {
    return currentFolder()->getAction();
}

int CServerConfigFactory::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                         void* data) {
    return withVersion(0,
                       [&] { return currentFolder()->handleFolder(action, subCode, text, data); });
}

IFaxHost::GLOBAL_PARAM* CServerConfigFactory::load() {
    return withVersion(static_cast<IFaxHost::GLOBAL_PARAM*>(nullptr),
                       [&] { return currentConfig()->load(); });
}

bool CServerConfigFactory::save() {
    return withVersion(false, [&] { return currentConfig()->save(); });
}

bool CServerConfigFactory::setConfigParam(std::vector<std::string>& targets,
                                          std::vector<std::string>& keys,
                                          std::vector<std::string>& values) {
    return withVersion(false,
                       [&] { return currentConfig()->setConfigParam(targets, keys, values); });
}

bool CServerConfigFactory::getConfigParam(std::vector<std::string>& lines) {
    return withVersion(false, [&] { return currentConfig()->getConfigParam(lines); });
}
