#pragma once
// The configuration folder of appliances from server version 010401 on: reads and writes the
// settings key by key ("SITE CONFIG", "SITE CSUBMIT"), restarts the appliance when it asks for
// it, runs the line test and moves the shared address book. Runs on the caller's thread; each
// exchange holds a logon scope on the node's connection.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/config/iserverconfig.h"
#include "host/config/maintenancejobs.h"
#include "host/config/serverconfigdata010401.h"
#include "host/link/serverfolder.h"

class IConfigData010401;
class IFaxProgressUI;

class CServerConfigFolder010401 : public CServerDataFolder, public IServerConfig {
public:
    // The node and the connection are borrowed.
    CServerConfigFolder010401(IFaxFolder* node, CServerConnection* connection);
    ~CServerConfigFolder010401() override;

    IFaxHost::GLOBAL_PARAM* load() override;
    bool setConfigParam(std::vector<std::string>& targets, std::vector<std::string>& keys,
                        std::vector<std::string>& values) override;
    [[nodiscard]] bool save() override;
    bool getConfigParam(std::vector<std::string>& lines) override;

    // "SITE REBOOT SERVER", then waits for the appliance to take a logon again (at most 16
    // tries, 6 seconds apart, after a first wait of 6 seconds). A new host or port (empty, 0:
    // keep) is stored in the account first. Progress goes to `progress`, or to the shell.
    bool rebootServer(IFaxProgressUI* progress, const std::string& newHost, int newPort);
    // After a save that changed the settings: tells the user so, or, when the change needs a
    // restart, asks whether to restart and does on Yes, at the settings' address and control
    // port when they are not the account's.
    bool announceChange(bool restart, IFaxHost::GLOBAL_PARAM& settings);
    // "SITE TEST", then polls "/tmp/test.log" every 5 seconds (59 times) into the local file,
    // SMTP passwords masked, until the log is complete; the log is then deleted on the server.
    bool runLineTest(const std::string* localPath);
    // The shared address book between the appliance and the person directory.
    bool getCommonBook();
    bool putCommonBook();

    // Waits the seconds while the user interface goes on; false when the application quits.
    using Wait = std::function<bool(int seconds)>;
    // Replaces the wait (CFaxAppUtils::sleep by default), for tests.
    void setWait(Wait wait) { m_wait = std::move(wait); }
    // Backup, upgrade, client update and abort; they wait through this folder's wait.
    CMaintenanceJobs& maintenance() { return m_jobs; }

protected:
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override;

private:
    unsigned doGetAction() override;

    // Empties the settings and the target map, then makes the appliance's ports.
    void rebuildTargets();

    CServerConfigData010401 m_data;
    std::vector<std::string> m_lines;
    std::map<std::string, IConfigData010401*> m_targets;
    Wait m_wait;
    CMaintenanceJobs m_jobs;
};
