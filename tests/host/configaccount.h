#pragma once
// An appliance account for the settings objects: a server version and the plug-ins it reports,
// and helpers that read what a settings object would send.

#include <optional>
#include <string>
#include <vector>

#include "host/config/configdata010401.h"
#include "platform/resourcechain.h"
#include "tests/support/fakeconnectconfig.h"

namespace fax::test {

// A text of the string table.
inline std::string text(unsigned id) {
    return fax::platform::loadString(id);
}

class ConfigAccount : public FakeConnectConfig {
public:
    explicit ConfigAccount(int version, int reportedPlugins = 0, std::string host = "192.168.1.10",
                           int port = 4559)
        : FakeConnectConfig(std::move(host), port, "admin", "secret"), version(version) {
        plugins = reportedPlugins;
    }

    int version;
    int faxPorts = 0;
    int ipPorts = 0;
    int getServerVersion() override { return version; }
    void getLineCounts(int& fax, int& ip) override {
        fax = faxPorts;
        ip = ipPorts;
    }
    // The newer client the account offers (no version: none) and the own version it was
    // last asked about.
    std::string offerVersion, offerServer, offerFile;
    std::string askedFor;
    bool getClientUpgrade(const std::string& current, std::string& offered, std::string& server,
                          std::string& file) override {
        askedFor = current;
        if (offerVersion.empty())
            return false;
        offered = offerVersion;
        server = offerServer;
        file = offerFile;
        return true;
    }
};

// Every plug-in an appliance can report.
inline constexpr int kAllPlugins = 0x7FF;

struct SentKeys {
    std::vector<std::string> keys;
    std::vector<std::string> values;

    // How many times the key is sent.
    int count(const std::string& key) const {
        int n = 0;
        for (const std::string& k : keys)
            n += k == key;
        return n;
    }
    // The value sent first under the key.
    std::optional<std::string> value(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return values[i];
        return std::nullopt;
    }
    std::ptrdiff_t position(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
};

// What the object sends on a save: its tables formatted, then its keys.
inline SentKeys sentKeys(IConfigData010401& data) {
    SentKeys sent;
    data.formatTables();
    data.collectKeys(sent.keys, sent.values);
    return sent;
}

}  // namespace fax::test
