#include "settings/networkconfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "platform/process.h"

namespace {

constexpr const char* kStaticGateway = "192.168.168.254";
constexpr const char* kStaticMetric = "1";
constexpr int kStaticPrefix = 24;  // 255.255.255.0

struct Adapter {
    std::string name;
    int index = 0;
};

struct AddressRow {
    uint32_t address = 0;  // network order
    uint32_t mask = 0;     // network order
};

std::mutex g_resolverLock;
std::string g_resolverFile;

std::string resolverFile() {
    std::lock_guard guard(g_resolverLock);
    if (!g_resolverFile.empty())
        return g_resolverFile;
    // With systemd-resolved, this file names the real upstream servers.
    const char* upstream = "/run/systemd/resolve/resolv.conf";
    return std::filesystem::exists(upstream) ? upstream : "/etc/resolv.conf";
}

// Non-loopback interfaces in index order.
std::vector<Adapter> listAdapters() {
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (it->ifa_flags & IFF_LOOPBACK)
            continue;
        const int index = static_cast<int>(if_nametoindex(it->ifa_name));
        if (index == 0)
            continue;
        if (std::none_of(out.begin(), out.end(),
                         [&](const Adapter& a) { return a.index == index; }))
            out.push_back({it->ifa_name, index});
    }
    freeifaddrs(list);
    std::sort(out.begin(), out.end(),
              [](const Adapter& a, const Adapter& b) { return a.index < b.index; });
    return out;
}

std::optional<Adapter> adapterNamed(const std::string& name) {
    for (auto& a : listAdapters())
        if (a.name == name)
            return a;
    return std::nullopt;
}

std::vector<AddressRow> addressRows(const std::string& interfaceName) {
    std::vector<AddressRow> rows;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return rows;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask)
            continue;
        if (interfaceName != it->ifa_name)
            continue;
        rows.push_back({reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr,
                        reinterpret_cast<sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr});
    }
    freeifaddrs(list);
    return rows;
}

std::string dotted(uint32_t networkOrder) {
    char buf[INET_ADDRSTRLEN] = {};
    in_addr a{networkOrder};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// A dotted IPv4 address of four decimal parts, nothing else.
std::optional<uint32_t> parseDotted(const std::string& text) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return std::nullopt;
    return a.s_addr;
}

int prefixLength(uint32_t maskNetworkOrder) {
    return __builtin_popcount(maskNetworkOrder);
}

struct Route {
    std::string interfaceName;
    uint32_t destination = 0, gateway = 0, mask = 0;  // network order
    unsigned metric = 0;
};

// The kernel's IPv4 routing table (/proc/net/route keeps addresses in network order as hex).
std::vector<Route> routes() {
    std::vector<Route> out;
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream f(line);
        Route r;
        std::string dest, gw, flags, refcnt, use, mask;
        if (!(f >> r.interfaceName >> dest >> gw >> flags >> refcnt >> use >> r.metric >> mask))
            continue;
        r.destination = static_cast<uint32_t>(std::stoul(dest, nullptr, 16));
        r.gateway = static_cast<uint32_t>(std::stoul(gw, nullptr, 16));
        r.mask = static_cast<uint32_t>(std::stoul(mask, nullptr, 16));
        out.push_back(r);
    }
    return out;
}

std::string defaultGateway(const std::string& interfaceName) {
    for (const auto& r : routes())
        if (r.interfaceName == interfaceName && r.destination == 0 && r.mask == 0 && r.gateway)
            return dotted(r.gateway);
    return {};
}

std::string nameServerText() {
    std::ifstream conf(resolverFile());
    std::string line, text;
    while (std::getline(conf, line)) {
        std::istringstream f(line);
        std::string key, value;
        if (f >> key >> value && key == "nameserver")
            text += (text.empty() ? "" : " ") + value;
    }
    return text;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string dumpFile() {
    return CFaxAppUtils::getLocalTempDir() + "dump.txt";
}

// Whether NetworkManager manages the interface (nmcli present and the device not unmanaged).
bool managedByNetworkManager(const std::string& interfaceName) {
    std::string state;
    const auto r = fax::platform::startProcess(
        {"nmcli", "-g", "GENERAL.STATE", "device", "show", interfaceName},
        {.wait = true, .timeoutMs = 10000, .output = &state});
    if (!r.exited || r.exitCode != 0)
        return false;
    return !state.empty() && state.find("unmanaged") == std::string::npos;
}

// Runs one program to its end; FALSE with the last error when it is missing or fails.
bool run(const std::vector<std::string>& argv) {
    const auto r = fax::platform::startProcess(argv, {.wait = true});
    if (r.exited && r.exitCode == 0)
        return true;
    std::string command;
    for (const auto& a : argv)
        command += (command.empty() ? "" : " ") + a;
    FaxErrorHelper::setException(
        FaxErrorHelper::FAX_FAILED_SYSTEM,
        !r.started ? "cannot start " + argv.front() + ": " + r.error
                   : argv.front() + " failed with exit code " + std::to_string(r.exitCode),
        command);
    return false;
}

// Programs the dump file may name: it is read back from the user's temporary directory.
bool allowedInDump(const std::vector<std::string>& argv) {
    return !argv.empty() && (argv[0] == "ip" || argv[0] == "nmcli");
}

}  // namespace

void CNetworkConfig::setResolverFile(const std::string& path) {
    std::lock_guard guard(g_resolverLock);
    g_resolverFile = path;
}

void CNetworkConfig::splitNameServers(const std::string& text, std::string& first,
                                      std::string& second) {
    first = text;
    second.clear();
    if (text.size() < 2)
        return;
    auto cut = text.find(',', 1);
    if (cut == std::string::npos)
        cut = text.find(' ', 1);
    if (cut == std::string::npos)
        return;
    first = trimmed(text.substr(0, cut));
    second = trimmed(text.substr(cut + 1));
}

bool CNetworkConfig::getAdapters(std::vector<std::string>& names,
                                 std::vector<std::string>& indexes) {
    for (const auto& a : listAdapters()) {
        names.push_back(a.name);
        indexes.push_back(std::to_string(a.index));
    }
    return true;
}

bool CNetworkConfig::isAddressOnAdapter(const std::string& address, int interfaceIndex) {
    const auto addr = parseDotted(address);
    char name[IF_NAMESIZE] = {};
    if (!addr || interfaceIndex <= 0 ||
        !if_indextoname(static_cast<unsigned>(interfaceIndex), name))
        return false;
    for (const auto& row : addressRows(name))
        if ((row.address & row.mask) == (*addr & row.mask))
            return true;
    return false;
}

bool CNetworkConfig::getAdapterDetails(int position, uint32_t address, uint32_t* adapterAddress,
                                       uint32_t* broadcast, uint32_t* mask, std::string& gateway,
                                       std::string& firstNameServer,
                                       std::string& secondNameServer) {
    const auto all = listAdapters();
    if (position < 0 || position >= static_cast<int>(all.size()))
        return false;
    const Adapter& adapter = all[static_cast<size_t>(position)];

    splitNameServers(trimmed(nameServerText()), firstNameServer, secondNameServer);
    gateway = defaultGateway(adapter.name);

    for (const auto& row : addressRows(adapter.name)) {
        if (address != 0 && (row.address & row.mask) != (address & row.mask))
            continue;
        if (adapterAddress)
            *adapterAddress = row.address;
        if (mask)
            *mask = ntohl(row.mask);
        if (broadcast)
            *broadcast = ntohl(row.address | ~row.mask);
        return true;
    }
    return false;
}

bool CNetworkConfig::hasHostName(uint32_t address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST];
    return getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                       NI_NAMEREQD) == 0;
}

bool CNetworkConfig::setStaticAddress(const std::string& connectionName,
                                      const std::string& address) {
    const auto adapter = adapterNamed(connectionName);
    if (!adapter || !parseDotted(address)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     !adapter
                                         ? "no network adapter named \"" + connectionName + "\""
                                         : "not an IPv4 address: \"" + address + "\"",
                                     std::string());
        return false;
    }
    const std::string cidr = address + "/" + std::to_string(kStaticPrefix);
    if (managedByNetworkManager(adapter->name)) {
        // A runtime change of the device; its saved connection profile stays as it was.
        return run({"nmcli", "device", "modify", adapter->name, "ipv4.method", "manual",
                    "ipv4.addresses", cidr, "ipv4.gateway", kStaticGateway, "ipv4.route-metric",
                    kStaticMetric});
    }
    return run({"ip", "-4", "addr", "flush", "dev", adapter->name}) &&
           run({"ip", "addr", "add", cidr, "broadcast", "+", "dev", adapter->name}) &&
           run({"ip", "route", "replace", "default", "via", kStaticGateway, "dev", adapter->name,
                "metric", kStaticMetric, "onlink"});
}

bool CNetworkConfig::backupNetwork() {
    std::vector<std::vector<std::string>> commands;
    const auto table = routes();
    for (const auto& adapter : listAdapters()) {
        if (managedByNetworkManager(adapter.name)) {
            // Reapplying the device's connection profile undoes a runtime change.
            commands.push_back({"nmcli", "device", "reapply", adapter.name});
            continue;
        }
        commands.push_back({"ip", "-4", "addr", "flush", "dev", adapter.name});
        for (const auto& row : addressRows(adapter.name))
            commands.push_back({"ip", "addr", "add",
                                dotted(row.address) + "/" + std::to_string(prefixLength(row.mask)),
                                "broadcast", "+", "dev", adapter.name});
        for (const auto& r : table) {
            if (r.interfaceName != adapter.name || (r.gateway == 0 && r.destination != 0))
                continue;
            std::vector<std::string> cmd = {"ip", "route", "replace"};
            cmd.push_back(r.destination == 0 && r.mask == 0
                              ? "default"
                              : dotted(r.destination) + "/" + std::to_string(prefixLength(r.mask)));
            if (r.gateway) {
                cmd.push_back("via");
                cmd.push_back(dotted(r.gateway));
            }
            cmd.insert(cmd.end(),
                       {"dev", adapter.name, "metric", std::to_string(r.metric), "onlink"});
            commands.push_back(std::move(cmd));
        }
    }
    const std::string path = dumpFile();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& cmd : commands) {
            for (size_t i = 0; i < cmd.size(); ++i)
                out << (i ? "\t" : "") << cmd[i];
            out << '\n';
        }
        if (!out.flush()) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, "cannot write " + path,
                                         std::string());
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, ec.message(), path);
        return false;
    }
    return true;
}

bool CNetworkConfig::restoreNetwork() {
    std::ifstream in(dumpFile());
    if (!in) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND,
                                     "no saved network settings: " + dumpFile(), std::string());
        return false;
    }
    std::vector<std::vector<std::string>> commands;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> argv;
        std::istringstream f(line);
        for (std::string arg; std::getline(f, arg, '\t');)
            argv.push_back(arg);
        if (argv.empty())
            continue;
        if (!allowedInDump(argv)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         "unexpected line in " + dumpFile(), line);
            return false;
        }
        commands.push_back(std::move(argv));
    }
    bool ok = true;
    for (const auto& cmd : commands)
        ok = run(cmd) && ok;  // restore as much as possible
    return ok;
}
