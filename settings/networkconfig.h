#pragma once

#include "ifaxnetworkconfig.h"

// Linux implementation: adapters are the non-loopback interfaces in index order; addresses come
// from getifaddrs, the gateway from the kernel's routing table, the name servers from the
// resolver configuration. Changes go through NetworkManager when it manages the interface,
// otherwise through iproute2; programs are started with argument vectors.
class CNetworkConfig : public IFaxNetworkConfig {
public:
    CNetworkConfig() = default;
    virtual ~CNetworkConfig() = default;

    bool backupNetwork() override;
    bool isAddressOnAdapter(const std::string& address, int interfaceIndex) override;
    bool getAdapterDetails(int position, uint32_t address, uint32_t* adapterAddress,
                           uint32_t* broadcast, uint32_t* mask, std::string& gateway,
                           std::string& firstNameServer, std::string& secondNameServer) override;
    bool getAdapters(std::vector<std::string>& names, std::vector<std::string>& indexes) override;
    bool hasHostName(uint32_t address) override;
    bool restoreNetwork() override;
    bool setStaticAddress(const std::string& connectionName, const std::string& address) override;

    // Name-server text of the resolver configuration split as the adapter details give it:
    // at the first "," after the first character, else at the first blank.
    static void splitNameServers(const std::string& text, std::string& first, std::string& second);
    // Where the resolver configuration is read; tests point it elsewhere.
    static void setResolverFile(const std::string& path);
};
