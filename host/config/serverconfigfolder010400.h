#pragma once
// The configuration folder of appliances before server version 010401: fetches their settings
// files from "/custom/" into the account's own directory under the per-person temporary
// directory, reads and rewrites them there
// and sends back what a save changed (rule files and config on every save). Runs on the
// caller's thread; every transfer holds its own logon scope on the node's connection.

#include <string>
#include <vector>

#include "host/config/iserverconfig.h"
#include "host/config/serverconfigdata.h"
#include "host/link/serverfolder.h"

class CServerConfigFolder010401;

class CServerConfigFolder010400 : public CServerDataFolder, public IServerConfig {
public:
    // The node, the connection and the newer generation's folder (whose restart, line test and
    // address-book transfers this folder uses) are borrowed.
    CServerConfigFolder010400(IFaxFolder* node, CServerConnection* connection,
                              CServerConfigFolder010401* newer);
    ~CServerConfigFolder010400() override;

    IFaxHost::GLOBAL_PARAM* load() override;
    // The older generation has no raw key lines: both fail with "not support".
    bool setConfigParam(std::vector<std::string>& targets, std::vector<std::string>& keys,
                        std::vector<std::string>& values) override;
    [[nodiscard]] bool save() override;
    bool getConfigParam(std::vector<std::string>& lines) override;

    bool loadAll();
    [[nodiscard]] bool saveAll();
    // Rewrites the local files and sends them; raises changed and restart as the key files and
    // the ports ask. Sets the appliance's clock when timeChanged is 1. Writes and sends nothing
    // when a value would leave its line or a local copy cannot be read (error in the last error).
    [[nodiscard]] bool writeFiles(int timeChanged, bool& changed, bool& restart);
    // Stores the local file of that name to "/custom/"; true without sending when it is missing.
    bool uploadCustomFile(const std::string& name);
    // "SITE TIME": the appliance's clock into the settings; a failure changes nothing.
    void readServerTime();
    [[nodiscard]] bool writeServerTime();
    // "<version>-<server>-<file>" of the appliance's update source, when all three are set.
    void readUpdateSource(std::string& text);

    CServerConfigData& data() { return m_data; }
    // The account's directory (ending in "/") for the local copies: one for each login, host and
    // port, so that the copies of one appliance never stand in for another's.
    std::string localDirectory() const;

    // The port files among the names of a listing: those that begin with "config.tty" and go
    // on. False (with the reason in the last error) for such a name that is no plain file name.
    static bool portFileNames(const std::vector<std::string>& listing,
                              std::vector<std::string>& ports);

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;
    bool isUtf8() const;
    bool hasHfaxd() const;
    bool reports(int plugin) const;
    std::string localPath(const std::string& name) const;
    // Fetches "/custom/<name>" into the local file of that name.
    bool fetch(const std::string& name);

    CServerConfigData m_data;
    CServerConfigFolder010401* m_newer;
};
