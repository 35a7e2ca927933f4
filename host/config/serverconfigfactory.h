#pragma once
// A server node's configuration folder: hands every call to the folder of the appliance's
// generation, chosen by the account's server version at each call (below 010401 the older
// generation, from 010401 on the key-by-key exchange). A call before the version is known (no
// session yet) opens the session first, so that the version is the appliance's. Neither
// generation folder is a child in the folder tree.

#include <memory>
#include <string>
#include <vector>

#include "host/config/iserverconfig.h"
#include "host/config/serverconfigfolder010400.h"
#include "host/config/serverconfigfolder010401.h"
#include "host/link/serverfolder.h"

class CServerConfigFactory : public CServerDataFolder, public IServerConfig {
public:
    // The node and the connection are borrowed.
    CServerConfigFactory(IFaxFolder* node, CServerConnection* connection);
    ~CServerConfigFactory() override;

    IFaxHost::GLOBAL_PARAM* load() override;
    bool setConfigParam(std::vector<std::string>& targets, std::vector<std::string>& keys,
                        std::vector<std::string>& values) override;
    [[nodiscard]] bool save() override;
    bool getConfigParam(std::vector<std::string>& lines) override;

    CServerConfigFolder010401* getNewerFolder() const { return m_newer.get(); }
    CServerConfigFolder010400* getOlderFolder() const { return m_older.get(); }

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;

    // The folder of the account's current server version.
    CServerDataFolder* currentFolder() const;
    IServerConfig* currentConfig() const;
    bool isNewer() const;
    // `call()`, under a session held for it while the account's server version is not known
    // yet; `failed` without running it when that session cannot be opened (the last error says
    // why).
    template <class Result, class Call>
    Result withVersion(Result failed, Call call);

    std::unique_ptr<CServerConfigFolder010401> m_newer;
    std::unique_ptr<CServerConfigFolder010400> m_older;
};
