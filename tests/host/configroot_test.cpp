// A server node's configuration through the library's own folders: the node's action 2048 and
// the raw-line entry points reach the configuration folder of the appliance's generation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/faxhosthelper.h"
#include "tests/host/rootfixture.h"

namespace fax::test {
namespace {

// Drives a server node against a scripted appliance and checks both what the node hands back and
// which commands the appliance recorded. A test starts the appliance first, because the node needs
// its port, then acts through handleFolder or FaxHostHelper. The server version put into the
// scenario separates the cases: 010402 gives parsed settings and raw lines, while 010400 refuses
// to have raw lines set.
class ConfigThroughNode : public LibraryRootAppliance {
protected:
    // The version is pasted into the JSON as it stands, so it must need no escaping. The tests
    // count on the three configuration keys below: another key would change the line counts and
    // the exact list they expect.
    static std::string scenario(const std::string& version) {
        return R"({"srvver": ")" + version + R"(", "model": "0102010000",
            "accounts": {"admin": {"password": "pw", "rights": ",8-11,"}},
            "config": {"keys": {"g_HOSTNAME": "fax", "M0_FAXNumber": "8001",
                                "g_destctrls_0": "number-port:8002:M1"}}})";
    }

    // The session commands after the logon of every connection, joined.
    static std::vector<std::string> sessionCommands(faxtest::ScriptedAppliance* appliance) {
        // A match of rfind at position 0 is a prefix test. The trailing blank in "SITE CONFIG "
        // matters: it drops lines that set a value, such as SITE CONFIG g_HOSTNAME "fax2", but
        // keeps the bare SITE CONFIG.
        std::vector<std::string> out;
        for (const std::string& c : appliance->commands())
            if (c.rfind("USER", 0) != 0 && c.rfind("PASS", 0) != 0 && c != "QUIT" &&
                c.rfind("SITE CONFIG ", 0) != 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(ConfigThroughNode, LoadAndRawLinesGoThroughTheNode) {
    START_OR_RETURN(appliance, scenario("010402"));
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "admin", "pw");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_OPEN_SESSION, 0, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_NE(node->getAction() & IFaxFolder::ACTION_SERVER_SETTINGS, 0u);

    // Starts as null so that the check after the call proves the action filled it; the action gets
    // the address of this pointer as its last argument.
    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getHostName(), "fax");
    // The model text reports two fax ports and one IP port.
    ASSERT_EQ(settings->ports.size(), 3u);
    // The first port is M0, whose number comes from the scenario's M0_FAXNumber. The g_destctrls_0
    // line has likewise become a number-port rule by now, without a separate parse call here.
    EXPECT_EQ(settings->ports[0]->getFaxNumber(), "8001");
    ASSERT_EQ(settings->numberPortRules.size(), 1u);

    std::vector<std::string> lines;
    // Raw lines are not parsed into records: each comes back as key, colon and quoted value, so
    // the destctrls line is still plain text here.
    ASSERT_TRUE(FaxHostHelper::getConfigParam(node, lines)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(lines, (std::vector<std::string>{"g_HOSTNAME:\"fax\"", "M0_FAXNumber:\"8001\"",
                                               "g_destctrls_0:\"number-port:8002:M1\""}));

    // The three lists run in parallel: entry 0 gives g_HOSTNAME with "fax2", entry 1 gives
    // x0_FAXNumber with "9001". They must keep the same length and order.
    std::vector<std::string> targets = {"g", "x0"};
    std::vector<std::string> keys = {"HOSTNAME", "FAXNumber"};
    std::vector<std::string> values = {"fax2", "9001"};
    ASSERT_TRUE(FaxHostHelper::setConfigParam(node, targets, keys, values))
        << FaxErrorHelper::getErrorMessage();
    // The lines that set values are looked up in the full record because sessionCommands filters
    // them out. The filtered list then shows one SITE CSUBMIT for both values.
    const auto commands = appliance->commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), R"(SITE CONFIG g_HOSTNAME "fax2")"),
              commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), R"(SITE CONFIG x0_FAXNumber "9001")"),
              commands.end());
    // The logon reads the user directory once.
    EXPECT_EQ(
        sessionCommands(appliance),
        (std::vector<std::string>{"SITE ULIST", "SITE CONFIG", "SITE CONFIG", "SITE CSUBMIT"}));
}

// Before any session the account's version is unknown: the call opens the session first and
// speaks the appliance's own format, not the older one.
TEST_F(ConfigThroughNode, CallsBeforeTheSessionUseTheAppliancesFormat) {
    START_OR_RETURN(appliance, scenario("010402"));
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "admin", "pw");
    ASSERT_NE(node, nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(FaxHostHelper::getConfigParam(node, lines)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(lines.size(), 3u);
    // Ends the session that the raw read opened, so that the settings action below must also open
    // one by itself.
    node->getConnection()->dropSession();

    IFaxHost::GLOBAL_PARAM* settings = nullptr;
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_SERVER_SETTINGS, 0, "", &settings))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getHostName(), "fax");
    EXPECT_EQ(settings->ports.size(), 3u);
}

TEST_F(ConfigThroughNode, OlderServerRefusesRawLinesWithoutSendingThem) {
    // 010400 lies just below 010401, the lowest version that the expected message accepts.
    START_OR_RETURN(appliance, scenario("010400"));
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "admin", "pw");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->handleFolder(IFaxFolder::ACTION_OPEN_SESSION, 0, "", nullptr));
    // One entry in each list makes the call well formed, which leaves the server version as the
    // reason for the refusal.
    std::vector<std::string> targets = {"g"}, keys = {"HOSTNAME"}, values = {"x"};
    EXPECT_FALSE(FaxHostHelper::setConfigParam(node, targets, keys, values));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "not support\nserver version must >= 010401");
    EXPECT_EQ(sessionCommands(appliance), (std::vector<std::string>{"SITE ULIST"}));
}

}  // namespace
}  // namespace fax::test
