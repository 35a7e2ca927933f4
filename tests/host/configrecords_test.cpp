// Ownership of the records of an appliance's settings: the configuration data deletes every
// record of its tables, ports included, exactly once, when it is emptied or destroyed; the
// settings interface alone frees nothing.

#include <gtest/gtest.h>

#include <memory>

#include "host/config/portconfigdata010401.h"
#include "host/config/serverconfigdata.h"
#include "host/config/serverconfigdata010401.h"
#include "tests/host/configaccount.h"

namespace {

using fax::test::ConfigAccount;
using fax::test::kAllPlugins;

int g_alive = 0;

// A record that counts the live objects of its kind.
template <class Record>
struct Counted : Record {
    Counted() { ++g_alive; }
    ~Counted() override { --g_alive; }
};

struct CountedPort : CPortConfigData010401 {
    CountedPort() : CPortConfigData010401("M0", nullptr) { ++g_alive; }
    ~CountedPort() override { --g_alive; }
};

// Puts one counted record into every table of the settings.
void fillEveryTable(IFaxHost::GLOBAL_PARAM& s) {
    using H = IFaxHost;
    s.ports.push_back(new CountedPort);
    s.modemGroups.push_back(new Counted<H::MODEMGROUP_DATA>);
    for (auto* table :
         {&s.recvCidNumberRules, &s.recvCidNameRules, &s.recvCsidRules, &s.recvRejectRules,
          &s.passRules, &s.recv2SendRules, &s.ipRouteRules, &s.numberPortRules, &s.numberUserRules,
          &s.numberPasswdRules, &s.userPortRules})
        table->push_back(new Counted<H::CTRLS_PARAM>);
    H::VEC_PLUGIN_DATA& p = s.plugins;
    p.printers.push_back(new Counted<H::PRINT_PLUGIN_CONFIG_PARAM>);
    for (auto* table : {&p.recvPrintRules, &p.sendPrintRules, &p.recvStoreRules, &p.sendStoreRules})
        table->push_back(new Counted<H::PLUGIN_USERCTRL_PARAM>);
    p.scanSpeedDials.push_back(new Counted<H::SCAN_PLUGIN_SDNUMBER_PARAM>);
    p.mfpDevices.push_back(new Counted<H::MFPDevice_CONFIG_PARAM>);
    p.stores.push_back(new Counted<H::STORE_PLUGIN_CONFIG_PARAM>);
    p.ldapMappings.push_back(new Counted<H::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM>);
    p.eventOutputs.push_back(new Counted<H::EVENT_CONFIG_PARAM>);
    s.switchTimes.recvRejectTimes.push_back(new Counted<H::RecvSendSwitchTime_CONFIG_PARAM>);
    s.switchTimes.sendControlTimes.push_back(new Counted<H::RecvSendSwitchTime_CONFIG_PARAM>);
}

constexpr int kRecords = 25;  // one in each table

TEST(ConfigRecords, ResetDeletesEveryRecordOnceAndEmptiesEveryTable) {
    g_alive = 0;
    ConfigAccount account(10402, kAllPlugins);
    CServerConfigData010401 settings("g", &account);
    fillEveryTable(settings);
    ASSERT_EQ(g_alive, kRecords);
    settings.setKey("HOSTNAME", "fax");
    settings.setKey("passctrls_0", "8001:pw");

    settings.reset(true);
    EXPECT_EQ(g_alive, 0);
    IFaxHost::GLOBAL_PARAM& s = settings;
    EXPECT_TRUE(s.ports.empty());
    EXPECT_TRUE(s.userPortRules.empty());
    EXPECT_TRUE(s.plugins.eventOutputs.empty());
    EXPECT_TRUE(s.switchTimes.sendControlTimes.empty());
    EXPECT_EQ(s.getHostName(), "");
    // The control-file lines are gone with the records.
    settings.parseTables();
    EXPECT_TRUE(s.passRules.empty());

    // A second reset finds nothing left to delete.
    fillEveryTable(settings);
    settings.reset(false);
    settings.reset(false);
    EXPECT_EQ(g_alive, 0);
}

TEST(ConfigRecords, DestroyingTheConfigurationDataDeletesItsRecords) {
    g_alive = 0;
    {
        auto settings = std::make_unique<CServerConfigData010401>("g", nullptr);
        fillEveryTable(*settings);
        ASSERT_EQ(g_alive, kRecords);
        // Parsed records join the counted ones; parsing replaces the LDAP mappings.
        settings->setKey("destctrls_0", "user-port:1001:M0");
        settings->parseTables();
        EXPECT_EQ(g_alive, kRecords - 1);
        EXPECT_EQ(settings->userPortRules.size(), 2u);
        // Deleted through the settings interface, as a holder would.
        std::unique_ptr<IFaxHost::GLOBAL_PARAM> holder(settings.release());
    }
    EXPECT_EQ(g_alive, 0);
}

// The older generation's data: the reset and the plug-in clearing together delete every record
// once, in any order and as often as they run; destruction deletes what is left.
TEST(ConfigRecords, OlderConfigurationDataDeletesEveryRecordOnce) {
    g_alive = 0;
    {
        CServerConfigData settings(nullptr);
        fillEveryTable(settings);
        ASSERT_EQ(g_alive, kRecords);
        settings.clearPlugins();
        settings.reset();
        settings.reset();
        EXPECT_EQ(g_alive, 0);
        EXPECT_TRUE(settings.ports.empty());
        EXPECT_TRUE(settings.plugins.printers.empty());

        fillEveryTable(settings);
        settings.clearAuthLDAPCustom();
        EXPECT_EQ(g_alive, kRecords - 1);
        settings.addAuthLDAPCustom(new Counted<IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM>);
        EXPECT_EQ(g_alive, kRecords);
    }
    EXPECT_EQ(g_alive, 0);
}

// Settings that are not configuration data: every operation does nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class BareSettings : public IFaxHost::GLOBAL_PARAM {
public:
#define FAX_BARE_GET(operation, kind)      \
    kind::Get operation() const override { \
        return {};                         \
    }
#define FAX_BARE_SET(operation, kind) \
    void operation(kind::Set value) override {}
#define FAX_GLOBAL_OP(operation, access, key) \
    FAX_BARE_##access(operation, fax::hostparams::global::key)
#define FAX_GLOBAL_SPECIAL(result, operation, parameters, qualifier) \
    result operation parameters qualifier override {                 \
        return result();                                             \
    }
#include "ifaxhostparams.h"
#undef FAX_BARE_GET
#undef FAX_BARE_SET
};
#pragma GCC diagnostic pop

// The settings interface and the table holders alone free their vectors, not the records.
TEST(ConfigRecords, SettingsInterfaceAloneLeavesTheRecordsAlive) {
    g_alive = 0;
    auto* port = new CountedPort;
    auto* rule = new Counted<IFaxHost::CTRLS_PARAM>;
    auto* time = new Counted<IFaxHost::RecvSendSwitchTime_CONFIG_PARAM>;
    auto* mapping = new Counted<IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM>;
    {
        std::unique_ptr<IFaxHost::GLOBAL_PARAM> settings = std::make_unique<BareSettings>();
        settings->ports.push_back(port);
        settings->userPortRules.push_back(rule);
        settings->switchTimes.recvRejectTimes.push_back(time);
        settings->plugins.ldapMappings.push_back(mapping);
    }
    EXPECT_EQ(g_alive, 4);
    delete port;
    delete rule;
    delete time;
    delete mapping;
    EXPECT_EQ(g_alive, 0);
}

TEST(ConfigRecords, NewRecordsStartEmpty) {
    const IFaxHost::CTRLS_PARAM rule;
    EXPECT_EQ(rule.allExcept, 0);
    EXPECT_TRUE(rule.key.empty() && rule.value.empty());
    const IFaxHost::PLUGIN_USERCTRL_PARAM userRule;
    EXPECT_EQ(userRule.states | userRule.allExcept | userRule.allUsers | userRule.days |
                  userRule.everyDay,
              0);
    EXPECT_TRUE(userRule.users.empty());
    EXPECT_EQ(userRule.startTime, COleDateTime());
    EXPECT_EQ(userRule.endTime.GetHour(), 0);
}

}  // namespace
