#pragma once
// One appliance account on a scripted appliance and the configuration folders of both server
// generations for it, with the commands each session sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/config/serverconfigfolder010400.h"
#include "host/config/serverconfigfolder010401.h"
#include "host/link/serverconnection.h"
#include "tests/host/configaccount.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/fakeshell.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fax::test {

constexpr int kNoPlugins = 0;

// Waits of the folder, counted and not slept.
struct Waits {
    int count = 0;
    int seconds = 0;
};

// One appliance account on a scripted appliance, and its configuration folders.
class ConfigFolderTest : public testing::Test {
protected:
    // Starts the appliance; false (the test then ends) when it cannot run here.
    // Accounts of servers from 010400 speak UTF-8 and keep hfaxd.conf.
    bool start(const std::string& config, int version = 10401, const std::string& extra = "",
               int plugins = kNoPlugins) {
        if (const std::string reason = faxtest::ScriptedAppliance::unavailableReason();
            !reason.empty()) {
            skipReason = reason;
            return false;
        }
        const std::string scenario =
            R"({"srvver": "0)" + std::to_string(version) +
            R"(", "accounts": {"admin": {"password": "secret", "rights": ",8-11,"}}, "config": )" +
            config + extra + "}";
        const std::string error = appliance.start(scenario);
        EXPECT_EQ(error, "");
        if (!error.empty())
            return false;
        account = std::make_unique<ConfigAccount>(version, plugins, "127.0.0.1", appliance.port());
        if (version < 10400)
            account->features.erase(IFaxConnectConfig::FEATURE_UTF8);
        else
            account->functions.insert(IFaxConnectConfig::FUNCTION_HFAXD_SETTINGS);
        account->faxPorts = 1;
        account->ipPorts = 1;
        connection = std::make_unique<CServerConnection>(&shell, account.get());
        connection->setTimeouts(5000, 5000);
        folder = std::make_unique<CServerConfigFolder010401>(nullptr, connection.get());
        folder->setWait([this](int seconds) {
            ++waits.count;
            waits.seconds += seconds;
            return true;
        });
        older =
            std::make_unique<CServerConfigFolder010400>(nullptr, connection.get(), folder.get());
        return true;
    }

    // The commands of each session that logged in, in order, without the logon itself
    // (connections that only probe the appliance send none).
    std::vector<std::vector<std::string>> sessions() const {
        std::map<int, std::vector<std::string>> byConnection;
        for (const auto& line : appliance.transcript())
            if (!line.isEvent)
                byConnection[line.connection].push_back(line.text);
        std::vector<std::vector<std::string>> out;
        for (auto& [connection, commands] : byConnection) {
            const auto pass = std::find_if(commands.begin(), commands.end(),
                                           [](const auto& c) { return c.rfind("PASS", 0) == 0; });
            if (pass != commands.end())
                out.emplace_back(pass + 1, commands.end());
        }
        return out;
    }

    std::vector<std::string> allCommands() const { return appliance.commands(0); }

    int countOf(const std::string& command) const {
        int n = 0;
        for (const std::string& c : allCommands())
            n += c == command;
        return n;
    }

    int eventCount(const std::string& event) const {
        int n = 0;
        for (const auto& line : appliance.transcript())
            n += line.isEvent && line.text == event;
        return n;
    }

    std::string skipReason;
    faxtest::ScriptedAppliance appliance;
    FakeShell shell;
    std::unique_ptr<ConfigAccount> account;
    std::unique_ptr<CServerConnection> connection;
    std::unique_ptr<CServerConfigFolder010401> folder;
    std::unique_ptr<CServerConfigFolder010400> older;
    Waits waits;
};

#define START_OR_SKIP(...)             \
    if (!start(__VA_ARGS__)) {         \
        SKIP_WITHOUT_PEER(skipReason); \
        return;                        \
    }

}  // namespace fax::test
