/*
 * Reads the machine's IPv4 setup, gives an adapter a fixed address, and saves and restores the
 * settings of the adapters. Queries collect their data afresh from the system on each call; the
 * one piece of shared state is the resolver path, kept under a lock. A backup runs from
 * takeSnapshot through formatSnapshot into the dump file. A restore needs that file: it parses it,
 * takes a second snapshot and runs commands just for the adapters that differ. Failures of
 * changes, backup and restore go to FaxErrorHelper, while queries simply return false or empty
 * results.
 */
#include "settings/networkconfig.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <tuple>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "platform/process.h"
#include "platform/safefile.h"
#include "platform/text.h"

namespace {

using fax::text::kSpaces;
using fax::text::trim;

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

// Guards the path below. resolverFile hands out a copy, so the file itself is read without holding
// the lock.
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

// An address with a label ("eth0:1") belongs to its interface ("eth0").
std::string baseName(const char* ifaName) {
    // Without a colon find gives npos, and substr then returns the whole name.
    const std::string name = ifaName;
    return name.substr(0, name.find(':'));
}

// Non-loopback interfaces in index order.
std::vector<Adapter> listAdapters() {
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // getifaddrs lists an interface once per address, so the same index can turn up several times;
    // the search below keeps the first.
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (it->ifa_flags & IFF_LOOPBACK)
            continue;
        // The label has to go before the lookup, since it is not part of the interface's name.
        // Index 0 means that no such interface exists, for instance because it went away after the
        // list was taken.
        const int index = static_cast<int>(if_nametoindex(baseName(it->ifa_name).c_str()));
        if (index == 0)
            continue;
        if (std::none_of(out.begin(), out.end(),
                         [&](const Adapter& a) { return a.index == index; }))
            out.push_back({baseName(it->ifa_name), index});
    }
    freeifaddrs(list);
    // getAdapterDetails takes a position in this order, so it must match the order in which
    // getAdapters hands the names out.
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
        // An interface without an address has a null ifa_addr, so that test comes first. The
        // family test drops IPv6 and link-level entries, whose structures must not be read as
        // sockaddr_in.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask)
            continue;
        if (baseName(it->ifa_name) != interfaceName)
            continue;
        rows.push_back({reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr,
                        reinterpret_cast<sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr});
    }
    freeifaddrs(list);
    return rows;
}

std::string dotted(uint32_t networkOrder) {
    char buf[INET_ADDRSTRLEN] = {};
    // inet_ntop expects the bytes in network order, so the value goes in unswapped.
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
        // The fields are read in column order up to the mask, and the rest of the line is ignored.
        // A line that ends early or has no number as its metric is skipped.
        if (!(f >> r.interfaceName >> dest >> gw >> flags >> refcnt >> use >> r.metric >> mask))
            continue;
        char* end = nullptr;
        r.destination = static_cast<uint32_t>(std::strtoul(dest.c_str(), &end, 16));
        r.gateway = static_cast<uint32_t>(std::strtoul(gw.c_str(), &end, 16));
        r.mask = static_cast<uint32_t>(std::strtoul(mask.c_str(), &end, 16));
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
    // IPv6 servers fail parseDotted and are left out. The others are joined with one blank, the
    // separator that splitNameServers falls back on when it finds no comma.
    while (std::getline(conf, line)) {
        std::istringstream f(line);
        std::string key, value;
        if (f >> key >> value && key == "nameserver" && parseDotted(value))
            text += (text.empty() ? "" : " ") + value;
    }
    return text;
}

std::string dumpFile() {
    return CFaxAppUtils::getLocalTempDir() + "dump.txt";
}

// Whether NetworkManager runs the interface (nmcli present and the device connected).
bool managedByNetworkManager(const std::string& interfaceName) {
    std::string state;
    const auto r = fax::platform::startProcess(
        {"nmcli", "-g", "GENERAL.STATE", "device", "show", interfaceName},
        {.wait = true, .timeoutMs = 10000, .output = &state});
    // A missing nmcli, an unknown device or a call that does not finish normally all count as not
    // managed, which sends the caller to iproute2.
    if (!r.exited || r.exitCode != 0)
        return false;
    return state.rfind("100", 0) == 0;  // "100 (connected)"; others are left to iproute2
}

// Runs one program to its end; FALSE with the last error when it is missing or fails.
bool run(const std::vector<std::string>& argv) {
    const auto r = fax::platform::startProcess(argv, {.wait = true});
    if (r.exited && r.exitCode == 0)
        return true;
    // The joined text serves only as detail for the error; the program itself was started from the
    // separate arguments.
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

// What backupNetwork keeps of an adapter: data, never commands, so a changed file can only
// ever make restoreNetwork set addresses and routes.
struct SavedRoute {
    std::string destination;  // "default" or "a.b.c.d/n"
    std::string gateway;      // dotted, or empty for a device route
    unsigned metric = 0;
    // restoreNetwork compares whole adapters, and this makes the metric count as well as
    // destination and gateway.
    bool operator==(const SavedRoute&) const = default;
};

struct SavedAdapter {
    std::string name;
    bool managed = false;                // run by NetworkManager
    std::vector<std::string> addresses;  // "a.b.c.d/n"
    std::vector<SavedRoute> routes;
    // The vectors compare element by element, so this relies on takeSnapshot having sorted them.
    // The managed flag counts too: an adapter that has changed hands between NetworkManager and
    // iproute2 is not equal.
    bool operator==(const SavedAdapter&) const = default;
};

std::string withPrefix(uint32_t address, uint32_t mask) {
    return dotted(address) + "/" + std::to_string(prefixLength(mask));
}

std::vector<SavedAdapter> takeSnapshot() {
    std::vector<SavedAdapter> out;
    // Read once before the loop, so that the routes of all adapters come from the same reading of
    // the table.
    const auto table = routes();
    for (const auto& adapter : listAdapters()) {
        SavedAdapter saved{adapter.name, managedByNetworkManager(adapter.name), {}, {}};
        const auto rows = addressRows(adapter.name);
        for (const auto& row : rows)
            saved.addresses.push_back(withPrefix(row.address, row.mask));
        for (const auto& r : table) {
            if (r.interfaceName != adapter.name)
                continue;
            // The prefix route of an address comes back with the address itself.
            const bool prefixRoute =
                r.gateway == 0 && std::any_of(rows.begin(), rows.end(), [&](const AddressRow& a) {
                    return a.mask == r.mask && (a.address & a.mask) == r.destination;
                });
            if (prefixRoute)
                continue;
            saved.routes.push_back(
                {r.destination == 0 && r.mask == 0 ? "default" : withPrefix(r.destination, r.mask),
                 r.gateway ? dotted(r.gateway) : std::string(), r.metric});
        }
        // The system may list the same addresses and routes in another order next time. Sorting
        // makes two snapshots of an unchanged adapter equal, so that restoreNetwork leaves it
        // alone.
        std::sort(saved.addresses.begin(), saved.addresses.end());
        std::sort(saved.routes.begin(), saved.routes.end(),
                  [](const SavedRoute& a, const SavedRoute& b) {
                      return std::tie(a.destination, a.gateway, a.metric) <
                             std::tie(b.destination, b.gateway, b.metric);
                  });
        out.push_back(std::move(saved));
    }
    return out;
}

// One line per fact, fields separated by tabs:
//   adapter <name> ip|nm   /   addr <name> <a.b.c.d/n>   /   route <name> <dest> <gw|-> <metric>
std::string formatSnapshot(const std::vector<SavedAdapter>& adapters) {
    std::string out;
    for (const auto& a : adapters) {
        // The adapter line has to come before its addresses and routes, because parseSnapshot
        // accepts those only for the adapter it read last.
        out += "adapter\t" + a.name + "\t" + (a.managed ? "nm" : "ip") + "\n";
        for (const auto& addr : a.addresses)
            out += "addr\t" + a.name + "\t" + addr + "\n";
        for (const auto& r : a.routes)
            out += "route\t" + a.name + "\t" + r.destination + "\t" +
                   (r.gateway.empty() ? "-" : r.gateway) + "\t" + std::to_string(r.metric) + "\n";
    }
    return out;
}

bool validPrefixed(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos || !parseDotted(text.substr(0, slash)))
        return false;
    const std::optional<std::uint64_t> bits = fax::text::readDigits(text.substr(slash + 1), 2);
    return bits && *bits <= 32;
}

bool validMetric(const std::string& text) {
    return fax::text::readDigits(text, 9).has_value();
}

// Reads a saved snapshot back, checking every field; null (with the offending line) when any
// line is not one that backupNetwork writes.
std::optional<std::vector<SavedAdapter>> parseSnapshot(const std::string& text,
                                                       std::string& badLine) {
    std::vector<SavedAdapter> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        // A tab at the end of the line yields no further field: "addr", tab, "eth0", tab gives two
        // fields and is refused by the size tests below.
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        // An addr or route line must name the adapter that was read last. The size test has to
        // come before f[1] is touched.
        const bool known = !out.empty() && f.size() >= 2 && f[1] == out.back().name;
        // IF_NAMESIZE includes the terminating null, so a name of exactly that length is already
        // too long for an interface.
        if (f.size() == 3 && f[0] == "adapter" && !f[1].empty() && f[1].size() < IF_NAMESIZE &&
            (f[2] == "ip" || f[2] == "nm")) {
            out.push_back({f[1], f[2] == "nm", {}, {}});
        } else if (f.size() == 3 && f[0] == "addr" && known && validPrefixed(f[2])) {
            out.back().addresses.push_back(f[2]);
        } else if (f.size() == 5 && f[0] == "route" && known &&
                   (f[2] == "default" || validPrefixed(f[2])) &&
                   (f[3] == "-" || parseDotted(f[3])) && validMetric(f[4])) {
            // std::stoul throws on text that is not a number, so validMetric has to stay in the
            // condition ahead of it. The "-" of the file turns back into an empty gateway here, as
            // takeSnapshot writes it, or the comparison in restoreNetwork would fail.
            out.back().routes.push_back({f[2], f[3] == "-" ? std::string() : f[3],
                                         static_cast<unsigned>(std::stoul(f[4]))});
        } else {
            // One bad line rejects the whole text, so a damaged file never leads to a partial
            // restore. An empty text is no error and gives an empty list.
            badLine = line;
            return std::nullopt;
        }
    }
    return out;
}

// The programs that put a saved adapter back.
std::vector<std::vector<std::string>> restoreCommands(const SavedAdapter& a) {
    if (a.managed)  // reapplying the device's connection profile undoes a runtime change
        return {{"nmcli", "device", "reapply", a.name}};
    std::vector<std::vector<std::string>> cmds = {{"ip", "-4", "addr", "flush", "dev", a.name}};
    for (const auto& addr : a.addresses)
        cmds.push_back({"ip", "addr", "add", addr, "broadcast", "+", "dev", a.name});
    for (const auto& r : a.routes) {
        // With "replace" a route that already exists is overwritten, where "add" would fail.
        std::vector<std::string> cmd = {"ip", "route", "replace", r.destination};
        if (!r.gateway.empty())
            cmd.insert(cmd.end(), {"via", r.gateway});
        cmd.insert(cmd.end(), {"dev", a.name, "metric", std::to_string(r.metric)});
        // Makes the kernel accept the gateway even if no address on the device covers it. A device
        // route has no next hop, so it goes without.
        if (!r.gateway.empty())
            cmd.push_back("onlink");
        cmds.push_back(std::move(cmd));
    }
    return cmds;
}

}  // namespace

// An empty path goes back to the system's own files.
void CNetworkConfig::setResolverFile(const std::string& path) {
    std::lock_guard guard(g_resolverLock);
    g_resolverFile = path;
}

void CNetworkConfig::splitNameServers(const std::string& text, std::string& first,
                                      std::string& second) {
    // Without a separator the whole text stays in first, untrimmed, and second ends up empty.
    first = text;
    second.clear();
    if (text.size() < 2)
        return;
    auto cut = text.find(',', 1);
    if (cut == std::string::npos)
        cut = text.find(' ', 1);
    if (cut == std::string::npos)
        return;
    first = trim(text.substr(0, cut), kSpaces);
    second = trim(text.substr(cut + 1), kSpaces);
}

bool CNetworkConfig::getAdapters(std::vector<std::string>& names,
                                 std::vector<std::string>& indexes) {
    // The entries are appended to what the caller's lists already hold, and a name and its index
    // take the same position in both. Having no adapters still returns true.
    for (const auto& a : listAdapters()) {
        names.push_back(a.name);
        indexes.push_back(std::to_string(a.index));
    }
    return true;
}

bool CNetworkConfig::isAddressOnAdapter(const std::string& address, int interfaceIndex) {
    const auto addr = parseDotted(address);
    char name[IF_NAMESIZE] = {};
    // The index is checked for being positive before the cast, as a negative one would turn into a
    // large unsigned number. The name lookup fails for an index that no longer exists.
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
    // The position counts from zero in the list of adapters and is not the kernel's interface
    // index that isAddressOnAdapter takes.
    if (position < 0 || position >= static_cast<int>(all.size()))
        return false;
    const Adapter& adapter = all[static_cast<size_t>(position)];

    // The name servers belong to the machine, not to the adapter. They and the gateway are filled
    // in before the addresses are searched, so they are set even if the call then returns false
    // for want of a matching address.
    splitNameServers(trim(nameServerText(), kSpaces), firstNameServer, secondNameServer);
    gateway = defaultGateway(adapter.name);

    for (const auto& row : addressRows(adapter.name)) {
        // Address 0 accepts the adapter's first IPv4 address; another value must lie in the same
        // network as the row. It is compared unswapped and so has to come in network order.
        if (address != 0 && (row.address & row.mask) != (address & row.mask))
            continue;
        // This address leaves in network order, whereas mask and broadcast below are converted to
        // host order. Each of the three pointers may be null if the caller does not need the
        // value.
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
    // The address is expected in host order, unlike the one getAdapterDetails takes.
    sa.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail when the address has no name; otherwise it would succeed
    // with the address as text. The call may wait for a name server.
    return getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                       NI_NAMEREQD) == 0;
}

bool CNetworkConfig::setStaticAddress(const std::string& connectionName,
                                      const std::string& address) {
    const auto adapter = adapterNamed(connectionName);
    // Both are checked before anything is changed, so a wrong name or address leaves the network
    // as it was.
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
    // Each step builds on the one before, so the chain stops at the first failure. The gateway is
    // a constant and may lie outside the network of the new address, which is why the route needs
    // "onlink".
    return run({"ip", "-4", "addr", "flush", "dev", adapter->name}) &&
           run({"ip", "addr", "add", cidr, "broadcast", "+", "dev", adapter->name}) &&
           run({"ip", "route", "replace", "default", "via", kStaticGateway, "dev", adapter->name,
                "metric", kStaticMetric, "onlink"});
}

bool CNetworkConfig::backupNetwork() {
    const std::string path = dumpFile();
    std::error_code ec;
    // Passing ec keeps this from throwing; the outcome is judged by the save that follows.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const fax::platform::SaveResult saved = fax::platform::saveFile(
        path, formatSnapshot(takeSnapshot()), fax::platform::SaveMode{0644, true});
    // A failure in the replacing step is reported with the system's own message and the path as
    // detail; failures of other steps share one general text.
    if (saved.failed == fax::platform::SaveStep::Replace) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_SYSTEM,
            std::error_code(saved.error, std::generic_category()).message(), path);
    } else if (!saved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, "cannot write " + path,
                                     std::string());
    }
    return static_cast<bool>(saved);
}

bool CNetworkConfig::restoreNetwork() {
    std::ifstream in(dumpFile());
    if (!in) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND,
                                     "no saved network settings: " + dumpFile(), std::string());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string badLine;
    const auto saved = parseSnapshot(text.str(), badLine);
    // Parsing finishes before the first command runs, so a damaged file changes nothing. The
    // offending line goes along as detail of the error.
    if (!saved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     "damaged saved network settings: " + dumpFile(), badLine);
        return false;
    }
    // Taken once before any change, so each saved adapter is compared with the state found at the
    // start. Adapters that the file does not name are left as they are.
    const auto current = takeSnapshot();
    bool ok = true;
    for (const auto& adapter : *saved) {
        const auto now = std::find_if(current.begin(), current.end(), [&](const SavedAdapter& a) {
            return a.name == adapter.name;
        });
        if (now == current.end())
            continue;  // the adapter is gone: nothing to put back
        if (*now == adapter)
            continue;  // unchanged: leave it alone (keeps DHCP leases and the like)
        for (const auto& argv : restoreCommands(adapter))
            ok = run(argv) && ok;  // put back as much as possible
    }
    return ok;
}
