#pragma once
// An account whose server features, version gates, plug-ins and rights are set by the test,
// recording the session state and every reply the server link hands over. Lets a test pick an
// old or new server dialect and a UTF-8 or GBK account without going through the configuration
// file.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ifaxconnectconfig.h"

namespace fax::test {

class FakeConnectConfig : public IFaxConnectConfig {
public:
    // Features of a server from version 010400 on (UTF-8) and of one before 010300.
    static std::set<unsigned> newServer() {
        return {FEATURE_ALWAYS, FEATURE_SINCE_010308, FEATURE_UTF8, FEATURE_SINCE_010312,
                FEATURE_LOCAL_USERS};
    }
    static std::set<unsigned> oldServer() {
        return {FEATURE_ALWAYS,
                FEATURE_ADMIN_COMMAND,
                FEATURE_SITE_VERSION,
                FEATURE_SITE_COMPATIBILITY,
                FEATURE_TIME_ZONE,
                FEATURE_BINARY_MODE,
                FEATURE_UPDATE_OFFER_ON_SERVER,
                FEATURE_LOCAL_USERS};
    }
    // A stock server's greeting carries no version: an old server whose MAC is not known yet.
    static std::set<unsigned> stockServer() {
        auto features = oldServer();
        features.insert(FEATURE_NO_SERVER_MAC);
        return features;
    }

    FakeConnectConfig(std::string host, int port, std::string login, std::string password,
                      std::set<unsigned> features = newServer())
        : features(std::move(features)) {
        m_account.host = std::move(host);
        m_account.port = port;
        m_account.login = std::move(login);
        m_account.password = std::move(password);
    }

    std::set<unsigned> features;
    std::set<unsigned> functions;  // version gates that pass
    int plugins = 0;
    int userId = 0;
    std::string displayName;  // empty: the login
    std::string mail;
    std::set<int> rights;                            // in any scope
    std::set<std::pair<int, std::string>> rightsOn;  // right over an owner
    std::string serverMac;                           // as the server's reply tells it

    std::vector<std::pair<int, std::string>> replies;
    std::vector<int> states;
    int accountChanges = 0;
    int versionChecks = 0;

    int state() const { return m_state; }
    ACCOUNT_DATA& account() { return m_account; }
    const ACCOUNT_DATA& account() const { return m_account; }

    void setStatusListener(IStatusListener*) override {}
    void getAccountData(ACCOUNT_DATA& data) override { data = m_account; }
    bool setAccountData(ACCOUNT_DATA data) override {
        m_account = std::move(data);
        ++accountChanges;
        return true;
    }
    std::string getHostName() override { return m_account.host; }
    std::string getHostDisplayName() override { return m_account.hostDisplayName; }
    std::string getLogin() override { return m_account.login; }
    int getUserId() override { return userId; }
    std::string getDisplayName() override {
        return displayName.empty() ? m_account.login : displayName;
    }
    std::string getMailAddress() override { return mail; }
    bool setUserInfo(const IFaxUser::USER_DATA*, int, const std::string&, const std::string&,
                     const std::string&) override {
        return true;
    }
    void setState(int state) override {
        m_state = state;
        states.push_back(state);
    }
    bool isStateUnknown() override { return m_state == 0; }
    bool isLoggedOut() override { return m_state == 1; }
    bool isLoggedIn() override { return m_state == 2; }
    std::string getServerMac() override { return serverMac; }
    void onServerReply(int kind, const std::string& text) override {
        replies.emplace_back(kind, text);
        if (kind == REPLY_SERVER_MAC)
            serverMac = text;
        if (kind == REPLY_ADMIN)
            setState(2);
    }
    bool hasFeature(unsigned id) override {
        if (id == FEATURE_NO_SERVER_MAC)
            return serverMac.empty() && features.count(id);
        return features.count(id) != 0;
    }
    bool hasRight(int right) override { return rights.count(right) != 0; }
    bool supportsFunction(unsigned id) override { return functions.count(id) != 0; }
    int checkVersion() override {
        ++versionChecks;
        return 7;
    }
    bool getClientUpgrade(const std::string&, std::string&, std::string&, std::string&) override {
        return false;
    }
    int getLineChoices(int, std::vector<std::string>&, std::vector<std::string>&) override {
        return 0;
    }
    std::string getServerInfoText() override { return {}; }
    bool hasPlugin(int mask) override { return (plugins & mask) != 0; }
    int getModelCode() override { return 0; }
    int getDiskUsage() override { return 0; }
    void getLineCounts(int& first, int& second) override { first = second = 0; }
    int getPluginFlags() override { return plugins; }
    int getServerVersion() override { return 0; }
    bool getIdleModem(std::string&) override { return false; }
    bool getModems(std::vector<std::string>&, std::vector<std::string>&) override { return false; }
    bool hasRightOn(int right, const std::string& owner) override {
        return rightsOn.count({right, owner}) != 0;
    }
    bool hasAdminRight(int) override { return false; }

    // The texts handed over under one reply kind.
    std::vector<std::string> repliesOf(int kind) const {
        std::vector<std::string> out;
        for (const auto& [k, text] : replies)
            if (k == kind)
                out.push_back(text);
        return out;
    }

private:
    ACCOUNT_DATA m_account;
    int m_state = 0;
};

}  // namespace fax::test
