/*
 * Keeps a server account entirely in memory, so that tests of the server link can steer it and
 * look at what it was told. The feature set steers the link through hasFeature, while replies come
 * back through onServerReply, which logs them and for some kinds also changes the address or the
 * session state. The state queries read one number that setState writes. The remaining answers are
 * fixed, such as no rights and no modems.
 */
#pragma once
// An account whose server features are set by the test, recording the session state and every
// reply the server link hands over. Lets a test pick an old or new server dialect and a UTF-8
// or GBK account without going through the configuration file.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ifaxconnectconfig.h"

namespace fax::test {

// The logs and counters are public for tests to read; nothing in the class clears them, so they
// span all logons made with one object.
class FakeConnectConfig final : public IFaxConnectConfig {
public:
    // Features of a server from version 010400 on (UTF-8) and of one before 010300.
    static std::set<unsigned> newServer() { return {0, 10, 12, 13, 14}; }
    // Both sets share 0 and 14. Neither holds 1, so a test that needs that feature has to pass or
    // set it itself.
    static std::set<unsigned> oldServer() { return {0, 3, 4, 5, 6, 8, 9, 14}; }

    FakeConnectConfig(std::string host, int port, std::string login, std::string password,
                      std::set<unsigned> features = newServer())
        : m_features(std::move(features)) {
        m_account.host = std::move(host);
        m_account.port = port;
        m_account.login = std::move(login);
        m_account.password = std::move(password);
    }

    // Pairs of reply kind and text in order of arrival.
    std::vector<std::pair<int, std::string>> replies;
    // One entry per setState call, including calls that repeat the current state.
    std::vector<int> states;
    // Counts setAccountData calls; filling the account in the constructor doesn't count.
    int accountChanges = 0;
    int versionChecks = 0;

    // Replaces the whole set, and the next hasFeature call already answers from it.
    void setFeatures(std::set<unsigned> f) { m_features = std::move(f); }
    int state() const { return m_state; }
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
    int getUserId() override { return 0; }
    std::string getDisplayName() override { return m_account.login; }
    std::string getMailAddress() override { return {}; }
    // Accepts the directory's entry but drops it: getUserId stays 0 and getDisplayName stays the
    // login.
    bool setUserInfo(const IFaxUser::USER_DATA*, int, const std::string&, const std::string&,
                     const std::string&) override {
        return true;
    }
    void setState(int state) override {
        m_state = state;
        states.push_back(state);
    }
    // The states are 0 for unknown, 1 for logged out and 2 for logged in; a new object starts at
    // 0.
    bool isStateUnknown() override { return m_state == 0; }
    bool isLoggedOut() override { return m_state == 1; }
    bool isLoggedIn() override { return m_state == 2; }
    std::string getServerMac() override { return m_mac; }
    // The reply is logged before it takes effect. REPLY_ADMIN moves the state to 2 whatever its
    // text says, so "Password incorrect." as the answer to ADMIN still leaves the session logged
    // in.
    void onServerReply(int kind, const std::string& text) override {
        replies.emplace_back(kind, text);
        if (kind == REPLY_SERVER_MAC)
            m_mac = text;
        if (kind == REPLY_ADMIN)
            setState(2);
    }
    bool hasFeature(unsigned id) override {
        // Feature 1 holds only while no server address is known. With 1 in the set the answer is
        // true at first and false once a REPLY_SERVER_MAC with a non-empty text has come in.
        if (id == 1)
            return m_mac.empty() && m_features.count(1);
        return m_features.count(id) != 0;
    }
    bool hasRight(int) override { return false; }
    bool supportsFunction(unsigned) override { return false; }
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
    bool hasPlugin(int) override { return false; }
    int getModelCode() override { return 0; }
    int getDiskUsage() override { return 0; }
    void getLineCounts(int& first, int& second) override { first = second = 0; }
    int getPluginFlags() override { return 0; }
    int getServerVersion() override { return 0; }
    bool getIdleModem(std::string&) override { return false; }
    bool getModems(std::vector<std::string>&, std::vector<std::string>&) override { return false; }
    bool hasRightOn(int, const std::string&) override { return false; }
    bool hasAdminRight(int) override { return false; }

    // The texts handed over under one reply kind.
    std::vector<std::string> repliesOf(int kind) const {
        // Keeps the order of arrival and is empty when the kind never came, so check the size
        // before indexing.
        std::vector<std::string> out;
        for (const auto& [k, text] : replies)
            if (k == kind)
                out.push_back(text);
        return out;
    }

private:
    ACCOUNT_DATA m_account;
    std::set<unsigned> m_features;
    std::string m_mac;
    int m_state = 0;
};

}  // namespace fax::test
