#pragma once
// What a server said about itself: model, ports and plug-ins from its compatibility text, and
// scheduler, disk and modem state from its status listing. Kept in memory by the account.

#include <string>
#include <vector>

class CServerStatusInfo {
public:
    // One modem port of the last status listing.
    struct Port {
        std::string device;
        std::string number;  // shown to the user; empty for a port without one
        std::string ipFlag;  // "1" network port, "0" telephone port, empty without a number
        std::string lineText;
        std::string state;     // translated
        std::string rawState;  // as the server sent it
    };

    CServerStatusInfo();

    // Model text "%02X%02X%02X%04X" (fields not read keep their values) and the two versions.
    void setServerIdentity(const std::string& model, int serverVersion, int clientVersion);
    // A status listing; its layout follows the server version.
    void parseStatus(const std::string& text);

    std::string getInfoText() const;
    int getLineChoices(int mask, std::vector<std::string>& names,
                       std::vector<std::string>& keys) const;
    bool getModems(std::vector<std::string>& devices, std::vector<std::string>& states) const;
    bool getIdleModem(std::string& device) const;

    int modelCode = 0;
    int firstPorts = 0;
    int secondPorts = 0;
    int pluginFlags = 0;
    int serverVersion = 0;
    int clientVersion = 0;
    std::string statusText;
    std::string schedulerHost;
    std::string schedulerState;
    int diskUsed = 0;
    int diskTotal = 0;
    int diskPercent = 0;
    std::vector<Port> ports;
    std::vector<std::string> groupLabels;
    std::vector<std::string> groupNames;
    std::vector<std::string> groupKeys;

private:
    int numberedPorts() const;
    void readSchedulerLine(const std::string& line);
    void readDiskLine(const std::string& line);
    void adjustDiskTotal();
    Port readModemLine(std::string line, bool newLayout) const;
    void parseOldLayout(const std::string& text);
    void parseNewLayout(const std::string& text);
};

// "v%d.%d.%d" of a six-digit version number.
std::string versionText(int version);
