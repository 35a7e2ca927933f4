// The link with a real account of the client configuration: the greeting decides the dialect
// and the text encoding of the session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "faxsettingshelper.h"
#include "host/link/serveraccess.h"
#include "host/link/serverconnection.h"
#include "iconfigfactory.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/fakeshell.h"

namespace fax::test {
namespace {

using ::testing::ElementsAreArray;

// The version and encoding go into the appliance's scenario; commands is the full list the client
// must send in answer, compared in order.
struct GenerationCase {
    const char* name;
    const char* srvver;
    const char* encoding;
    std::vector<std::string> commands;
};

const GenerationCase kGenerations[] = {
    {"Utf8Server",
     "010401",
     "utf-8",
     {"USER 文员", "PASS \"密码\"", "PASV", "LIST status", "RCVFMT \"%f\"", "PASV", "LIST /recvq",
      "QUIT"}},
    {"GbkServer",
     "010300",
     "gbk",
     {"USER 文员", "PASS \"密码\"", "PASV", "LIST status", "RCVFMT \"%f\"", "PASV", "LIST /recvq",
      "QUIT"}},
    {"OldGbkServer",
     "010200",
     "gbk",
     {"USER 文员", "PASS \"密码\"", "ADMIN \"密码\"", "SITE VERSION", "SITE COMPATIBILITY",
      "TZONE LOCAL", "TYPE I", "MODE S", "PASV", "LIST status", "RCVFMT \"%f\"", "TYPE I", "MODE S",
      "PASV", "LIST /recvq", "QUIT"}},
};

class RealAccountTest : public faxtest::ApplianceTest,
                        public ::testing::WithParamInterface<GenerationCase> {
protected:
    void TearDown() override {
        // The factory was given a pointer to shell, so it is dropped here, while the members of
        // the test object still exist.
        FaxSettingsHelper::clearFactory();
        ApplianceTest::TearDown();
    }
    FakeShell shell;
};

TEST_P(RealAccountTest, GreetingDecidesDialectAndEncoding) {
    const GenerationCase& c = GetParam();
    const std::string name = "传真一.tif";
    // The \n in the raw string stays two characters; JSON then turns it into the line end of the
    // listing.
    if (!startAppliance(std::string(R"({"accounts": {"文员": {"password": "密码",
        "rights": ",1-30,"}}, "srvver": ")") +
                        c.srvver + R"(", "encoding": ")" + c.encoding +
                        R"(", "listings": {"/recvq": ")" + name + R"(\n"}})"))
        return;
    IConfigFactory* factory = FaxSettingsHelper::getConfigFactory(
        &shell, std::filesystem::current_path().string(), "link.xml");
    ASSERT_NE(factory, nullptr);
    IFaxConnectConfig::ACCOUNT_DATA data;
    data.login = "文员";
    data.password = "密码";
    data.host = "127.0.0.1";
    data.port = appliance_.port();
    IFaxConnectConfig* account = factory->getConnectConfigs()->add(&data);
    ASSERT_NE(account, nullptr);

    CServerConnection connection(&shell, account);
    CServerAccess access(&connection);
    std::vector<std::string> names;
    {
        // The block closes the logon scope before the checks: each expected list ends in QUIT, so
        // the session must be over when the commands are compared.
        auto scope =
            access.logon(CServerConnection::LOGON_MAY_ASK | CServerConnection::LOGON_READ_STATUS);
        ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
        ASSERT_TRUE(access.listFileNames("RCVFMT \"%f\"", "/recvq", "", names))
            << FaxErrorHelper::getErrorMessage();
    }
    EXPECT_THAT(names, ElementsAreArray({name}));
    EXPECT_THAT(appliance_.commands(), ElementsAreArray(c.commands));
    // The scenario sets no mac, so this value comes from the appliance's side and not from the
    // test's own data.
    EXPECT_EQ(account->getServerMac(), "00E0F4123456");
    EXPECT_TRUE(account->isLoggedIn());
    EXPECT_TRUE(account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND));
}

INSTANTIATE_TEST_SUITE_P(Generations, RealAccountTest, ::testing::ValuesIn(kGenerations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fax::test
