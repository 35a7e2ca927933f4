// Network settings and the MAC lookup, exercised inside a network namespace that each test
// makes for itself: nothing touches the machine's own interfaces or leaves the namespace.
#include "settings/networkconfig.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxiphelp.h"
#include "platform/process.h"
#include "tests/support/testfiles.h"

namespace {

// The result is in network byte order, as lookupMac and the address parameter of getAdapterDetails
// take it. The mask, the broadcast address and hasHostName use host order, so this helper does not
// suit them.
uint32_t addr(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

bool ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    const auto r = fax::platform::startProcess(args, {.wait = true});
    return r.exited && r.exitCode == 0;
}

// The exit code is not looked at, and a failed command just gives text without the wanted entry.
// Checks that something is absent are therefore paired with one that finds something in the same
// text.
std::string ipOutput(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::string out;
    fax::platform::startProcess(args, {.wait = true, .output = &out});
    return out;
}

// Puts recording stand-ins for "ip" and "nmcli" first in PATH for its lifetime.
class ProgramLog {
public:
    ProgramLog() : dir_(testing::TempDir() + "fakebin" + std::to_string(getpid())) {
        std::filesystem::create_directories(dir_);
        for (const char* name : {"ip", "nmcli"}) {
            const std::string path = dir_ + "/" + name;
            // The script logs its own full path and its arguments, so a call of ip appears as
            // ".../ip addr ...", which is why the tests search for "/ip ". The temporary stream
            // closes at the end of the statement, so the script is complete before it is made
            // executable.
            std::ofstream(path) << "#!/bin/sh\necho \"$0 $*\" >> '" << dir_ << "/calls'\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        // The old value is copied before setenv can invalidate the pointer, and a null result is
        // replaced because a string cannot be built from it.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
    }
    ~ProgramLog() {
        setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // If nothing ran there is no calls file, and the tests expect that to read as empty text.
    std::string calls() const { return fax::test::readFile(dir_ + "/calls"); }

private:
    std::string dir_;
    std::string oldPath_;
};

// A namespace of this process's own with a veth pair: "fxa" (192.168.168.10/24) stays here,
// its peer "fxb" (192.168.168.20/24) lives in a second, named namespace.
class NetNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        // Moves the calling thread into a new, empty namespace, which the programs started later
        // inherit. Nothing moves it back; the next test simply makes another. This needs
        // privileges, so a refusal skips the test instead of failing it.
        if (unshare(CLONE_NEWNET) != 0)
            GTEST_SKIP() << "cannot make a network namespace here (" << std::strerror(errno)
                         << "); namespace tests skipped";
        peer_ = "faxpeer" + std::to_string(getpid());
        ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
        if (!ip({"netns", "add", peer_})) {
            // TearDown runs after a skip too, and the empty name keeps it from deleting a
            // namespace that was never made.
            peer_.clear();
            GTEST_SKIP() << "cannot add a named network namespace here; namespace tests skipped";
        }
        // The hardware addresses are fixed so that the MAC tests can compare against known values.
        ASSERT_TRUE(ip({"link", "add", "fxa", "address", "02:00:00:00:00:0a", "type", "veth",
                        "peer", "name", "fxb", "address", "02:00:00:00:00:0b"}));
        ASSERT_TRUE(ip({"link", "set", "fxb", "netns", peer_}));
        ASSERT_TRUE(ip({"addr", "add", "192.168.168.10/24", "dev", "fxa"}));
        ASSERT_TRUE(ip({"link", "set", "fxa", "up"}));
        ASSERT_TRUE(ip({"-n", peer_, "addr", "add", "192.168.168.20/24", "dev", "fxb"}));
        ASSERT_TRUE(ip({"-n", peer_, "link", "set", "fxb", "up"}));
        // Comes last because the kernel accepts a gateway only if it can be reached, which needs
        // the address on fxa and the link up.
        ASSERT_TRUE(ip({"route", "add", "default", "via", "192.168.168.20", "dev", "fxa"}));
        index_ = static_cast<int>(if_nametoindex("fxa"));
    }
    void TearDown() override {
        // The resolver file is a static setting that would otherwise carry over from
        // AdapterDetails into later tests.
        CNetworkConfig::setResolverFile("");
        if (!peer_.empty())
            ip({"netns", "del", peer_});
    }

    // getAdapterDetails wants the place in the list from getAdapters, not the kernel's interface
    // index, which is kept in index_. Gives -1 if fxa is not listed.
    int position() {
        std::vector<std::string> names, indexes;
        net_.getAdapters(names, indexes);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == "fxa")
                return static_cast<int>(i);
        return -1;
    }

    CNetworkConfig net_;
    std::string peer_;
    int index_ = 0;
};

TEST_F(NetNamespace, ListsAdaptersWithoutLoopback) {
    std::vector<std::string> names = {"kept"}, indexes = {"0"};
    ASSERT_TRUE(net_.getAdapters(names, indexes));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "fxa"}));  // appended, lo left out
    EXPECT_EQ(indexes.back(), std::to_string(index_));
}

TEST_F(NetNamespace, AdapterDetails) {
    const std::string resolver = testing::TempDir() + "resolv.conf";
    std::ofstream(resolver) << "# test\nnameserver 10.1.1.1\nnameserver 10.2.2.2\nsearch x\n";
    CNetworkConfig::setResolverFile(resolver);

    uint32_t address = 0, broadcast = 0, mask = 0;
    std::string gateway, first, second;
    ASSERT_TRUE(
        net_.getAdapterDetails(position(), 0, &address, &broadcast, &mask, gateway, first, second));
    EXPECT_EQ(address, addr("192.168.168.10"));  // network order
    EXPECT_EQ(mask, 0xFFFFFF00u);                // host order
    // Host order like the mask: the address with all host bits set, 192.168.168.255.
    EXPECT_EQ(broadcast, 0xC0A8A8FFu);
    EXPECT_EQ(gateway, "192.168.168.20");
    EXPECT_EQ(first, "10.1.1.1");
    EXPECT_EQ(second, "10.2.2.2");

    // An address outside every row of the adapter: no row, texts still filled.
    gateway.clear();
    EXPECT_FALSE(net_.getAdapterDetails(position(), addr("10.9.9.9"), &address, &broadcast, &mask,
                                        gateway, first, second));
    EXPECT_EQ(gateway, "192.168.168.20");
    EXPECT_FALSE(
        net_.getAdapterDetails(99, 0, &address, &broadcast, &mask, gateway, first, second));
}

TEST_F(NetNamespace, SubnetTest) {
    EXPECT_TRUE(net_.isAddressOnAdapter("192.168.168.77", index_));
    // Under the /24 mask the third number still belongs to the network part, so 169 instead of 168
    // is another subnet.
    EXPECT_FALSE(net_.isAddressOnAdapter("192.168.169.77", index_));
    EXPECT_FALSE(net_.isAddressOnAdapter("not an address", index_));
    EXPECT_FALSE(net_.isAddressOnAdapter("192.168.168.77", 9999));
}

TEST_F(NetNamespace, StaticAddressSetAndRestored) {
    // A labelled second address and a route without a gateway must survive the round trip.
    ASSERT_TRUE(ip({"addr", "add", "192.168.168.11/24", "dev", "fxa", "label", "fxa:1"}));
    ASSERT_TRUE(ip({"route", "add", "10.9.0.0/16", "dev", "fxa"}));
    ASSERT_TRUE(net_.backupNetwork()) << FaxErrorHelper::getErrorMessage();
    ASSERT_TRUE(net_.setStaticAddress("fxa", "192.168.168.50"))
        << FaxErrorHelper::getErrorMessage();
    std::string addrs = ipOutput({"-4", "-o", "addr", "show", "dev", "fxa"});
    EXPECT_NE(addrs.find("192.168.168.50/24"), std::string::npos) << addrs;
    EXPECT_EQ(addrs.find("192.168.168.10/"), std::string::npos) << addrs;
    std::string route = ipOutput({"-4", "route", "show", "default"});
    EXPECT_NE(route.find("via 192.168.168.254"), std::string::npos) << route;
    EXPECT_NE(route.find("metric 1"), std::string::npos) << route;

    ASSERT_TRUE(net_.restoreNetwork()) << FaxErrorHelper::getErrorMessage();
    addrs = ipOutput({"-4", "-o", "addr", "show", "dev", "fxa"});
    EXPECT_NE(addrs.find("192.168.168.10/24"), std::string::npos) << addrs;
    EXPECT_EQ(addrs.find("192.168.168.50/"), std::string::npos) << addrs;
    EXPECT_NE(addrs.find("192.168.168.11/24"), std::string::npos) << addrs;
    route = ipOutput({"-4", "route", "show", "default"});
    EXPECT_NE(route.find("via 192.168.168.20"), std::string::npos) << route;
    EXPECT_EQ(route.find("192.168.168.254"), std::string::npos) << route;
    route = ipOutput({"-4", "route", "show", "10.9.0.0/16"});
    EXPECT_NE(route.find("dev fxa"), std::string::npos) << route;
}

// Restoring an unchanged network runs no program at all.
TEST_F(NetNamespace, RestoreLeavesUnchangedAdaptersAlone) {
    ASSERT_TRUE(net_.backupNetwork());
    // Created after the backup, so programs that backupNetwork may run are neither replaced nor
    // logged. It is destroyed at the end of the test body, so TearDown deletes the peer with the
    // real ip.
    ProgramLog log;
    ASSERT_TRUE(net_.restoreNetwork()) << FaxErrorHelper::getErrorMessage();
    // Asking NetworkManager about a device is all that may happen.
    EXPECT_EQ(log.calls().find("/ip "), std::string::npos) << log.calls();
    EXPECT_EQ(log.calls().find("nmcli device"), std::string::npos) << log.calls();
}

TEST_F(NetNamespace, RefusedInputRunsNothing) {
    ProgramLog log;
    struct Case {
        const char* connection;
        const char* address;
    };
    // The first three cases have a good address and a bad connection, the last three the existing
    // fxa and a bad address. "192.168.168" is there because some address parsers accept fewer than
    // four numbers.
    for (const Case& c : {Case{"nosuch0", "192.168.168.50"}, Case{"fxa\" & rm", "192.168.168.50"},
                          Case{"lo", "192.168.168.50"}, Case{"fxa", "192.168.168"},
                          Case{"fxa", "192.168.168.50 10.0.0.1"}, Case{"fxa", "1.2.3.4; ls"}}) {
        SCOPED_TRACE(std::string(c.connection) + " / " + c.address);
        EXPECT_FALSE(net_.setStaticAddress(c.connection, c.address));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    }
    EXPECT_EQ(log.calls(), "");
}

TEST_F(NetNamespace, MacOfPeerLocalAndLoopback) {
    std::string mac;
    // The result is twelve upper-case hexadecimal digits without separators. A neighbour's address
    // has to be resolved over the link, the machine's own address gives the MAC of its interface,
    // and loopback gives zeros.
    ASSERT_TRUE(CFaxIPHelp::lookupMac(addr("192.168.168.20"), mac))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(mac, "02000000000B");
    ASSERT_TRUE(CFaxIPHelp::lookupMac(addr("192.168.168.10"), mac));
    EXPECT_EQ(mac, "02000000000A");
    ASSERT_TRUE(CFaxIPHelp::lookupMac(addr("127.0.0.1"), mac));
    EXPECT_EQ(mac, "000000000000");
}

TEST_F(NetNamespace, MacOfAbsentHostFails) {
    std::string mac = "unchanged";
    // The address lies in fxa's subnet but nobody answers for it, so the lookup itself fails, and
    // the output must then stay untouched.
    EXPECT_FALSE(CFaxIPHelp::lookupMac(addr("192.168.168.99"), mac));
    EXPECT_EQ(mac, "unchanged");
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "获取服务器MAC地址错误");
}

TEST(NameServerText, SplitsAtCommaElseBlank) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{"10.0.0.1,10.0.0.2", "10.0.0.1", "10.0.0.2"},
                          Case{"10.0.0.1 10.0.0.2", "10.0.0.1", "10.0.0.2"},
                          Case{"10.0.0.1 , 10.0.0.2 10.0.0.3", "10.0.0.1", "10.0.0.2 10.0.0.3"},
                          Case{"10.0.0.1", "10.0.0.1", ""}, Case{"", "", ""}}) {
        SCOPED_TRACE(c.text);
        // second starts with old text to prove that it is emptied when there is only one server.
        std::string first, second = "old";
        CNetworkConfig::splitNameServers(c.text, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

}  // namespace

namespace {

// Validation runs without a namespace: refused names never reach a program.
TEST(NetworkInput, RefusedConnectionNamesRunNothing) {
    ProgramLog log;
    CNetworkConfig net;
    // The address is valid throughout, so each refusal is due to the name. "lo" is refused
    // although it exists, and "../../x" covers a name that would lead elsewhere if used in a path.
    for (const char* name : {"nosuch0", "lo", "", "eth0\" & reboot", "../../x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(net.setStaticAddress(name, "192.168.168.50"));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    }
    EXPECT_EQ(log.calls(), "");
}

// The saved settings are data: a file that holds anything else is refused before any program
// runs, and a missing file is a clear error.
TEST(NetworkInput, RestoreRefusesAlteredOrMissingSettings) {
    ProgramLog log;
    CNetworkConfig net;
    // The same file that restoreNetwork() reads. It is removed first so that a missing file can be
    // told from a refused one by its error number.
    const std::string dump = CFaxAppUtils::getLocalTempDir() + "dump.txt";
    std::filesystem::remove(dump);
    EXPECT_FALSE(net.restoreNetwork());
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_FILENOTFOUND);

    std::filesystem::create_directories(CFaxAppUtils::getLocalTempDir());
    // In turn: an unknown kind of row, extra text after a prefix, an extra word after a metric, a
    // prefix above 32, an address row with no adapter row before it, and an adapter row whose last
    // field is not an accepted word.
    for (const char* text : {
             "ip\tnetns\texec\tx\tsh\n",
             "adapter\tnosuch0\tip\naddr\tnosuch0\t10.0.0.1/24;ls\n",
             "adapter\tnosuch0\tip\nroute\tnosuch0\tdefault\t10.0.0.1\t1 onlink\n",
             "adapter\tnosuch0\tip\naddr\tnosuch0\t10.0.0.1/33\n",
             "addr\tnosuch0\t10.0.0.1/24\n",
             "adapter\tnosuch0\tsh\n",
         }) {
        SCOPED_TRACE(text);
        std::ofstream(dump, std::ios::trunc) << text;
        EXPECT_FALSE(net.restoreNetwork());
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    }
    EXPECT_EQ(log.calls(), "");
}

TEST(NetworkInput, LoopbackHasAHostName) {
    EXPECT_TRUE(CNetworkConfig().hasHostName(0x7F000001));
}

}  // namespace
