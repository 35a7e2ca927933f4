#pragma once
// One account on a scripted appliance that keeps a user directory and shared contacts, with the
// commands each session sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/link/serverconnection.h"
#include "tests/host/configaccount.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/fakeshell.h"
#include "tests/support/skipwithout.h"

namespace fax::test {

// The account keeps what the directory hands it and answers rights as the test sets them.
class DirectoryAccount : public ConfigAccount {
public:
    using ConfigAccount::ConfigAccount;

    struct UserInfo {
        IFaxUser::USER_DATA user;
        int unitId = 0;
        std::string groups;
        std::string departmentIds;
        std::string departmentNames;
    };
    std::vector<UserInfo> userInfos;
    std::set<int> adminFlags;

    bool setUserInfo(const IFaxUser::USER_DATA* user, int unitId, const std::string& groups,
                     const std::string& departmentIds,
                     const std::string& departmentNames) override {
        userInfos.push_back({*user, unitId, groups, departmentIds, departmentNames});
        return true;
    }
    bool hasAdminRight(int flags) override { return adminFlags.count(flags) != 0; }
};

class DirectoryApplianceTest : public testing::Test {
protected:
    // Starts the appliance for an account of that server version; false (the test then ends)
    // when it cannot run here. Servers before 010400 speak GBK.
    bool start(const std::string& directory, int version = 10401, const std::string& extra = "") {
        if (const std::string reason = faxtest::ScriptedAppliance::unavailableReason();
            !reason.empty()) {
            skipReason = reason;
            return false;
        }
        const std::string scenario =
            R"({"srvver": "0)" + std::to_string(version) +
            R"(", "accounts": {"admin": {"password": "secret", "rights": ",8-10,"}}, "directory": )" +
            directory + extra + "}";
        const std::string error = appliance.start(scenario);
        EXPECT_EQ(error, "");
        if (!error.empty())
            return false;
        account = std::make_unique<DirectoryAccount>(version, 0, "127.0.0.1", appliance.port());
        if (version < 10400)
            account->features.erase(IFaxConnectConfig::FEATURE_UTF8);
        connection = std::make_unique<CServerConnection>(&shell, account.get());
        connection->setTimeouts(5000, 5000);
        return true;
    }

    // The commands after the logon of every session that logged in, in order, joined.
    std::vector<std::string> sessionCommands() const {
        std::map<int, std::vector<std::string>> byConnection;
        for (const auto& line : appliance.transcript())
            if (!line.isEvent)
                byConnection[line.connection].push_back(line.text);
        std::vector<std::string> out;
        for (auto& [connection, commands] : byConnection) {
            const auto pass = std::find_if(commands.begin(), commands.end(),
                                           [](const auto& c) { return c.rfind("PASS", 0) == 0; });
            if (pass == commands.end())
                continue;
            for (auto c = pass + 1; c != commands.end(); ++c)
                if (*c != "QUIT")
                    out.push_back(*c);
        }
        return out;
    }

    std::string skipReason;
    faxtest::ScriptedAppliance appliance;
    FakeShell shell;
    std::unique_ptr<DirectoryAccount> account;
    std::unique_ptr<CServerConnection> connection;
};

#define START_OR_SKIP(...)             \
    if (!start(__VA_ARGS__)) {         \
        SKIP_WITHOUT_PEER(skipReason); \
        return;                        \
    }

}  // namespace fax::test
