#pragma once
// The local computer's network adapters, as the appliance set-up sees and changes them.
// Owned by the configuration factory; holders never delete it. Blocks while a program runs;
// called from the user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

class IFaxNetworkConfig {
public:
    // Saves the IPv4 addresses and routes of every adapter into "dump.txt" of the temporary
    // directory, for restoreNetwork. FALSE with the last error when they could not be saved.
    virtual bool backupNetwork() = 0;
    // TRUE when an address of the interface with that index has `address` in its subnet.
    virtual bool isAddressOnAdapter(const std::string& address, int interfaceIndex) = 0;
    // The adapter at `position` of getAdapters: its first address row (any row when `address`
    // is 0, else one whose subnet holds it, network order), with the mask and broadcast in host
    // order; gateway and name servers are filled in any case. FALSE when no row matches.
    virtual bool getAdapterDetails(int position, uint32_t address, uint32_t* adapterAddress,
                                   uint32_t* broadcast, uint32_t* mask, std::string& gateway,
                                   std::string& firstNameServer, std::string& secondNameServer) = 0;
    // Appends each adapter's connection name and interface index ("%d"); the lists are not
    // cleared first.
    virtual bool getAdapters(std::vector<std::string>& names,
                             std::vector<std::string>& indexes) = 0;
    // TRUE when a reverse lookup of the address (host order) finds a host name.
    virtual bool hasHostName(uint32_t address) = 0;
    // Puts back what backupNetwork saved. FALSE with the last error when nothing was saved or a
    // program failed.
    virtual bool restoreNetwork() = 0;
    // Gives the named connection the fixed address with mask 255.255.255.0, gateway
    // 192.168.168.254 and metric 1. The name must be an existing adapter and the address a
    // dotted IPv4 address; otherwise FALSE and no program runs.
    virtual bool setStaticAddress(const std::string& connectionName,
                                  const std::string& address) = 0;

protected:
    ~IFaxNetworkConfig() = default;
};
